// Callback order, thread and liveness; what goes on the wire; many at once.
#include "HttpPeer.h"
#include "RecordingDelegate.h"

#include <Foundation/NSRunLoop+Host.h>
#include <Foundation/NSString.h>

#include <uv.h>

#include <set>

namespace test {
namespace {

using ConnectionTest = LoadingTest;

// The run loop waits for "dealloc" as the last entry rather than for log.ended, so the comparison
// below also proves the delegate was released only after "finish".
TEST_F(ConnectionTest, DeliversInOrderAndKeepsTheDelegateUntilTheEnd) {
    HttpPeer peer;
    peer.on("/ticker", HttpPeer::reply(200, R"({"result":"success"})"));
    // startLoading keeps no hold: only the connection keeps the delegate alive.
    Started started = startLoading(peer.url("/ticker"));
    ASSERT_TRUE(started.created);
    // The creating flag in RecordingDelegate::check would also catch such a callback; this line
    // checks the log directly now that the call has returned.
    EXPECT_TRUE(started.log->calls.empty()) << "a callback came inside connectionWithRequest";
    EXPECT_EQ(URLLoading::connectionsInFlight(), 1u);

    ASSERT_TRUE(NSRunLoopHost::runUntil(
        [&] { return !started.log->calls.empty() && started.log->calls.back() == "dealloc"; }, 10));
    const std::vector<std::string> expected = {"response 200", "data", "finish", "dealloc"};
    // Comparing the whole vector, not summary(), expects exactly one "data" chunk for this short
    // body and "dealloc" strictly after "finish".
    EXPECT_EQ(started.log->calls, expected);
    EXPECT_EQ(started.log->body, R"({"result":"success"})");
    EXPECT_EQ(started.log->faults, std::vector<std::string>());
    EXPECT_EQ(URLLoading::connectionsInFlight(), 0u);
}

TEST_F(ConnectionTest, ReportsTheResponse) {
    HttpPeer peer;
    // The reply is written raw so one header name repeats in different case; the lookup by
    // "X-Twice" below expects both values merged as "a, b".
    peer.on("/r", [](const HttpRequest&, HttpConn& conn) {
        conn.send("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nX-Twice: a\r\n"
                  "x-twice: b\r\nContent-Length: 5\r\n\r\nhello");
    });
    Started started = startLoading(peer.url("/r"));
    ASSERT_TRUE(runUntilEnded(*started.log));
    ASSERT_TRUE(started.log->response);
    NSHTTPURLResponse* response = started.log->response.get();
    EXPECT_EQ(response->statusCode(), 200);
    // Taken from the Content-Length header: 5 for "hello".
    EXPECT_EQ(response->expectedContentLength(), 5);
    EXPECT_EQ(response->URL()->absoluteString(), peer.url("/r"));
    auto* type = NSCast<NSString>(response->allHeaderFields()->objectForKey("Content-Type"));
    ASSERT_TRUE(type);
    EXPECT_EQ(type->UTF8String(), "text/plain");
    auto* twice = NSCast<NSString>(response->allHeaderFields()->objectForKey("X-Twice"));
    ASSERT_TRUE(twice);
    EXPECT_EQ(twice->UTF8String(), "a, b");
}

TEST_F(ConnectionTest, SendsAPlainGetWithNothingCached) {
    HttpPeer peer;
    peer.on("/api/2/BTCEUR/money/ticker", HttpPeer::reply(200, "{}"));
    // Twice: a second request must not turn conditional on what the first one got.
    for (int round = 0; round < 2; ++round) {
        Started started = startLoading(peer.url("/api/2/BTCEUR/money/ticker"));
        ASSERT_TRUE(runUntilEnded(*started.log));
        // summary() folds runs of "data", so this holds however many chunks the body arrived in.
        EXPECT_EQ(started.log->summary(), "response 200, data, finish");
    }
    std::vector<HttpRequest> seen = peer.requests();
    ASSERT_EQ(seen.size(), 2u);
    for (const HttpRequest& request : seen) {
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.path, "/api/2/BTCEUR/money/ticker");
        // Names go into a set, so order does not matter and each name counts once; the expected
        // names are lowercase, as the peer's header keys are.
        std::set<std::string> names;
        for (const auto& header : request.headers)
            names.insert(header.first);
        // No body, no cache validators, nothing of the caller's own; gzip is offered.
        EXPECT_EQ(names, (std::set<std::string>{"host", "accept", "accept-encoding"}));
        EXPECT_NE(request.headers.at("accept-encoding").find("gzip"), std::string::npos);
    }
    // The two rounds run one after another, so the second request finds the first one's connection
    // idle and should reuse it.
    EXPECT_EQ(peer.connectionsAccepted(), 1u) << "the keep-alive connection was not reused";
}

TEST_F(ConnectionTest, ConnectToSendsANamedHostToThePeer) {
    HttpPeer peer;
    peer.on("/api/2/BTCUSD/money/ticker", HttpPeer::reply(200, "{}"));
    // The peer's connect-to entry routes the named host to the peer while the request keeps the
    // name, which the Host header check confirms.
    URLLoading::setConnectTo({peer.connectTo()});
    Started started = startLoading("http://market.example.invalid/api/2/BTCUSD/money/ticker");
    ASSERT_TRUE(runUntilEnded(*started.log));
    EXPECT_EQ(started.log->summary(), "response 200, data, finish");
    ASSERT_EQ(peer.requests().size(), 1u);
    EXPECT_EQ(peer.requests()[0].headers.at("host"), "market.example.invalid");
}

TEST_F(ConnectionTest, RefusesWhatCannotBeAConnection) {
    // Derives from NSObject but not from NSURLConnectionDelegate, so the third call below is
    // refused although neither argument is null.
    struct PlainObject : NSObject {};
    auto request = NSURLRequest::requestWithURL(NSURL::URLWithString("http://127.0.0.1:1/").get());
    auto notADelegate = make<PlainObject>();
    EXPECT_FALSE(NSURLConnection::connectionWithRequest(nullptr, notADelegate));
    EXPECT_FALSE(NSURLConnection::connectionWithRequest(request, nullptr));
    EXPECT_FALSE(NSURLConnection::connectionWithRequest(request, notADelegate));
    // None of the refused calls may leave a connection counted as in flight.
    EXPECT_EQ(URLLoading::connectionsInFlight(), 0u);
}

TEST_F(ConnectionTest, UnsupportedURLFailsAfterTheCallReturned) {
    // The empty string makes startLoading build a request with no URL at all; the other two carry
    // schemes other than http.
    const char* urls[] = {"", "ftp://127.0.0.1/file", "file:///etc/passwd"};
    for (const char* url : urls) {
        SCOPED_TRACE(url);
        Started started = startLoading(url);
        ASSERT_TRUE(started.created) << "the failure must come through the delegate";
        // The "fail" must arrive from the loop later, never inside connectionWithRequest.
        EXPECT_TRUE(started.log->calls.empty());
        ASSERT_TRUE(runUntilEnded(*started.log, 5));
        EXPECT_EQ(started.log->summary(), "fail");
        ASSERT_TRUE(started.log->error);
        EXPECT_EQ(started.log->error->localizedDescription(), "unsupported URL");
        EXPECT_EQ(started.log->error->domain(), "NSURLErrorDomain");
        EXPECT_EQ(started.log->faults, std::vector<std::string>());
    }
}

TEST_F(ConnectionTest, ManyAtOnceAllFinish) {
    HttpPeer peer;
    peer.on("/t", HttpPeer::reply(200, R"({"data":{}})"));
    std::vector<std::shared_ptr<ConnectionLog>> logs;
    // All 200 are started before the loop turns once, so the in-flight count right after must be
    // exactly 200.
    for (int i = 0; i < 200; ++i) {
        Started started = startLoading(peer.url("/t"));
        ASSERT_TRUE(started.created);
        logs.push_back(started.log);
    }
    EXPECT_EQ(URLLoading::connectionsInFlight(), 200u);
    // Waits on the global in-flight count rather than each log, giving all 200 connections 60
    // seconds together.
    ASSERT_TRUE(NSRunLoopHost::runUntil([] { return URLLoading::connectionsInFlight() == 0; }, 60));
    for (const auto& log : logs) {
        EXPECT_EQ(log->summary(), "response 200, data, finish");
        EXPECT_EQ(log->body, R"({"data":{}})");
        EXPECT_TRUE(log->faults.empty());
    }
}

TEST_F(ConnectionTest, IdleLoopKeepsNoTimer) {
    HttpPeer peer;
    peer.on("/t", HttpPeer::reply(200, "{}"));
    Started started = startLoading(peer.url("/t"));
    ASSERT_TRUE(runUntilEnded(*started.log));
    // runUntilEnded returns at the ending call, while handles may still be closing; a short run
    // lets their close callbacks happen before the walk.
    NSRunLoopHost::runFor(0.05); // let closed handles go
    int activeTimers = 0;
    // uv_walk visits every handle of the host's libuv loop; only active timers are counted, so a
    // stopped timer handle does not fail the test.
    uv_walk(
        NSRunLoopHost::uvLoop(),
        [](uv_handle_t* handle, void* count) {
            if (handle->type == UV_TIMER && uv_is_active(handle))
                ++*static_cast<int*>(count);
        },
        &activeTimers);
    EXPECT_EQ(activeTimers, 0) << "something wakes an idle host";
}

} // namespace
} // namespace test
