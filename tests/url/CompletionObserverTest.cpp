// The host's completion observer: how each connection ended, told after the delegate heard.
#include "HttpPeer.h"
#include "RecordingDelegate.h"

#include <Foundation/NSRunLoop+Host.h>
#include <Foundation/NSURLConnection+Host.h>

#include <curl/curl.h>

#include <set>

namespace test {
namespace {

using URLLoading::URLOutcome;

// Each outcome the observer got, with what the delegate had seen by then.
struct Observed {
    // How the connection ended, as the observer received it.
    URLOutcome outcome;
    // The delegate's calls recorded by the time the observer ran.
    std::string delegateCalls;
};

class CompletionObserverTest : public LoadingTest {
protected:
    void SetUp() override {
        LoadingTest::SetUp();
        // Captures this, so TearDown must remove the observer before the fixture goes away.
        URLLoading::setCompletionObserver([this](const URLOutcome& outcome) {
            // current is null when the outcome belongs to a connection not loaded through load().
            observed.push_back({outcome, current ? current->summary() : std::string()});
        });
    }
    void TearDown() override {
        URLLoading::setCompletionObserver(nullptr);
        LoadingTest::TearDown();
    }

    // Loads the URL and runs the loop until the observer has heard of it.
    Observed load(const std::string& url) {
        // Cleared first, so the first entry belongs to this load.
        observed.clear();
        Started started = startLoading(url);
        // Set before the run loop runs, so the observer can read this connection's calls when it
        // hears of its end.
        current = started.log;
        EXPECT_TRUE(started.created);
        EXPECT_TRUE(NSRunLoopHost::runUntil([&] { return !observed.empty(); }, 10));
        EXPECT_EQ(started.log->faults, std::vector<std::string>());
        current = nullptr;
        // An empty Observed when nothing was heard in time; the expectation above has already
        // failed then.
        return observed.empty() ? Observed{} : observed.front();
    }

    std::vector<Observed> observed;
    std::shared_ptr<ConnectionLog> current;
};

TEST_F(CompletionObserverTest, TellsTheStatusAndTheBodyOfAFinishedReply) {
    HttpPeer peer;
    // Larger than what the outcome keeps, to show the cut.
    const std::string big(URLOutcome::maxKeptBodyBytes + 1000, 'b');
    peer.on("/ticker", HttpPeer::reply(200, R"({"data":{}})"));
    peer.on("/busy", HttpPeer::reply(503, R"({"result":"error","error":"no fresh data"})"));
    peer.on("/empty", HttpPeer::reply(204, ""));
    peer.on("/big", HttpPeer::reply(200, big));
    peer.on("/moved", [](const HttpRequest&, HttpConn& conn) {
        conn.send("HTTP/1.1 302 Found\r\nLocation: /busy\r\nContent-Length: 9\r\n\r\nnot this!");
    });
    const struct {
        const char* path;
        long status;
        std::string body;
        std::size_t length;
    } cases[] = {
        {"/ticker", 200, R"({"data":{}})", 11},
        {"/busy", 503, R"({"result":"error","error":"no fresh data"})", 42},
        {"/empty", 204, "", 0},
        // The reply after a redirect, not the redirect's own body.
        {"/moved", 503, R"({"result":"error","error":"no fresh data"})", 42},
        // Only the first bytes are kept; the delegate still gets the whole body.
        {"/big", 200, big.substr(0, URLOutcome::maxKeptBodyBytes), big.size()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        Observed seen = load(peer.url(c.path));
        // Only a non-empty body produces a data call: /empty expects "response 204, finish".
        const std::string calls = c.body.empty() ? "" : ", data";
        EXPECT_EQ(seen.delegateCalls, "response " + std::to_string(c.status) + calls + ", finish")
            << "the observer ran before the delegate's ending call";
        // A 503 or 204 reply is still a completed load, not a failure.
        EXPECT_FALSE(seen.outcome.failed);
        EXPECT_EQ(seen.outcome.url, peer.url(c.path));
        EXPECT_EQ(seen.outcome.status, c.status);
        EXPECT_EQ(seen.outcome.body, c.body);
        // bodyLength counts the whole body even when body holds only the first maxKeptBodyBytes.
        EXPECT_EQ(seen.outcome.bodyLength, c.length);
    }
}

TEST_F(CompletionObserverTest, TellsTheClientsWordsForAFailure) {
    HttpPeer peer;
    peer.on("/reset", [](const HttpRequest&, HttpConn& conn) { conn.reset(); });
    HttpPeer refusing;
    refusing.setRefusing(true);
    const struct {
        const char* name;
        std::string url;
        long code;
    } cases[] = {
        {"refused", refusing.url("/"), CURLE_COULDNT_CONNECT},
        {"reset", peer.url("/reset"), 0},
        {"not a URL it loads", "ftp://127.0.0.1/", CURLE_UNSUPPORTED_PROTOCOL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Observed seen = load(c.url);
        EXPECT_EQ(seen.delegateCalls, "fail");
        ASSERT_TRUE(seen.outcome.failed);
        // The same words the delegate got.
        EXPECT_FALSE(seen.outcome.error.empty());
        if (c.code != 0) {
            EXPECT_EQ(seen.outcome.errorCode, c.code) << seen.outcome.error;
        }
        // A failure carries no status and no body.
        EXPECT_EQ(seen.outcome.status, 0);
        EXPECT_EQ(seen.outcome.body, "");
    }
}

TEST_F(CompletionObserverTest, OnceForEachConnectionAndNeverAfterItIsRemoved) {
    HttpPeer peer;
    peer.on("/a", HttpPeer::reply(200, "a"));
    peer.on("/b", HttpPeer::reply(404, "b"));
    // Two loads run at once, outside load(), so current stays null and only the outcomes matter.
    startLoading(peer.url("/a"));
    startLoading(peer.url("/b"));
    ASSERT_TRUE(NSRunLoopHost::runUntil([] { return URLLoading::connectionsInFlight() == 0; }, 10));
    ASSERT_EQ(observed.size(), 2u);
    // A set compares the bodies whatever order the two connections ended in.
    std::set<std::string> bodies = {observed[0].outcome.body, observed[1].outcome.body};
    EXPECT_EQ(bodies, (std::set<std::string>{"a", "b"}));

    observed.clear();
    // Once the observer is removed, later loads must add nothing to observed.
    URLLoading::setCompletionObserver(nullptr);
    startLoading(peer.url("/a"));
    ASSERT_TRUE(NSRunLoopHost::runUntil([] { return URLLoading::connectionsInFlight() == 0; }, 10));
    EXPECT_TRUE(observed.empty());
}

} // namespace
} // namespace test
