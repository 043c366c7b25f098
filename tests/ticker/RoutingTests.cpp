/*
 * Drives ticker::route and ticker::validHostFields directly with tables of inputs and expected
 * outcomes. route takes a method and a request target and returns a Route: its kind picks the
 * reply, and it also carries the currency for a ticker, the hours for a history and a head flag.
 * The tables pin down percent-decoding, absolute-form targets, the query rules and method
 * matching. The last test covers how many Host fields each version may carry and which values
 * pass.
 */
#include "Routing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using ticker::Route;

// The history's query: empty or exactly "hours=H" with H from 1 to 744; anything else 400.
TEST(Routing, HistoryHoursAreCheckedStrictly) {
    // With no query, or an empty one after '?', hours is 24. It is compared only where the
    // expected kind is History; other rows just fill it.
    struct Case {
        const char* target;
        Route::Kind kind;
        int hours;
    } const cases[] = {
        {"/api/2/BTCEUR/money/history", Route::History, 24},
        {"/api/2/BTCEUR/money/history?", Route::History, 24},
        {"/api/2/BTCEUR/money/history?hours=1", Route::History, 1},
        {"/api/2/BTCEUR/money/history?hours=744", Route::History, 744},
        {"/api/2/BTCEUR/money/history?hours=0", Route::BadRequest, 0},
        {"/api/2/BTCEUR/money/history?hours=745", Route::BadRequest, 0},
        {"/api/2/BTCEUR/money/history?hours=-1", Route::BadRequest, 0},
        {"/api/2/BTCEUR/money/history?hours=+5", Route::BadRequest, 0},
        {"/api/2/BTCEUR/money/history?hours=abc", Route::BadRequest, 0},
        {"/api/2/BTCEUR/money/history?hours=24x", Route::BadRequest, 0},
        {"/api/2/BTCEUR/money/history?hours=", Route::BadRequest, 0},
        {"/api/2/BTCEUR/money/history?hours=99999999999999999999", Route::BadRequest, 0},
        {"/api/2/BTCEUR/money/history?hours=24&hours=24", Route::BadRequest, 0},
        {"/api/2/BTCEUR/money/history?hours=24&x=1", Route::BadRequest, 0},
        {"/api/2/BTCEUR/money/history?x=1", Route::BadRequest, 0},
        {"/api/2/BTCEUR/money/history?hours=%32%34", Route::BadRequest, 0},
        {"/api/2/BTCXYZ/money/history?hours=24", Route::NotFound, 24},
    };
    // A percent-escaped value, a repeated or extra parameter and a number too large to hold are
    // all BadRequest. An unknown pair is NotFound even with valid hours.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        const Route found = ticker::route("GET", c.target);
        EXPECT_EQ(found.kind, c.kind);
        if (c.kind == Route::History) {
            EXPECT_EQ(found.hours, c.hours);
        }
    }
    // HEAD routes like GET. POST on a known path is MethodNotAllowed rather than NotFound.
    EXPECT_EQ(ticker::route("HEAD", "/api/2/BTCEUR/money/history?hours=2").kind, Route::History);
    EXPECT_EQ(ticker::route("POST", "/api/2/BTCEUR/money/history").kind, Route::MethodNotAllowed);
}

TEST(Routing, MethodAndTargetChooseTheRoute) {
    // Methods match case-sensitively, so "get" is MethodNotAllowed. A query on the ticker path is
    // ignored, and an unknown path is NotFound whatever the method.
    struct Case {
        const char* method;
        const char* target;
        Route::Kind kind;
        const char* code; // the ticker's currency
    } const cases[] = {
        {"GET", "/api/2/BTCUSD/money/ticker", Route::Ticker, "USD"},
        {"HEAD", "/api/2/BTCJPY/money/ticker", Route::Ticker, "JPY"},
        {"GET", "/api/2/BTCUSD/money/ticker?x=1&y", Route::Ticker, "USD"},
        {"POST", "/api/2/BTCUSD/money/ticker", Route::MethodNotAllowed, nullptr},
        {"get", "/api/2/BTCUSD/money/ticker", Route::MethodNotAllowed, nullptr},
        {"GET", "/status", Route::Status, nullptr},
        {"DELETE", "/status", Route::MethodNotAllowed, nullptr},
        {"POST", "/nothing", Route::NotFound, nullptr},
        {"OPTIONS", "*", Route::NotFound, nullptr},
        // Absolute form: the authority is not the path.
        {"GET", "http://market.marrowfin.invalid/api/2/BTCEUR/money/ticker", Route::Ticker, "EUR"},
        {"GET", "HTTP://host:8080/api/2/BTCEUR/money/ticker?q", Route::Ticker, "EUR"},
        {"GET", "http://host/status", Route::Status, nullptr},
        {"GET", "http://host", Route::NotFound, nullptr},
        {"GET", "http://host?/api/2/BTCEUR/money/ticker", Route::NotFound, nullptr},
        {"GET", "http:/api/2/BTCEUR/money/ticker", Route::NotFound, nullptr},
        // Escapes are decoded after the query is split off.
        {"GET", "/api/2/BTC%55SD/money/ticker", Route::Ticker, "USD"},
        {"GET", "/api/2/BTCUSD/money/ticker%3Fx=1", Route::NotFound, nullptr},
        {"GET", "/api/2/BTCUS%4/money/ticker", Route::NotFound, nullptr},
        {"GET", "/api/2/BTCUSD/money/ticke%", Route::NotFound, nullptr},
        {"GET", "/api/2/BTC%FF%FE/money/ticker", Route::NotFound, nullptr},
        // Only unreserved characters are decoded: an escaped "/" or "?" is not one.
        {"GET", "/api%2F2/BTCUSD/money/ticker", Route::NotFound, nullptr},
        {"GET", "/api/2/BTCUSD/money%2fticker", Route::NotFound, nullptr},
        {"GET", "/status%2F", Route::NotFound, nullptr},
        {"GET", "/%73tatus", Route::Status, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.target);
        const Route found = ticker::route(c.method, c.target);
        EXPECT_EQ(found.kind, c.kind);
        if (c.kind == Route::Ticker) {
            // ASSERT ends the test at the first ticker row with no currency, since the next line
            // dereferences it.
            ASSERT_TRUE(found.currency);
            EXPECT_EQ(found.currency->code, c.code);
        }
        // Every row, whatever its kind, must carry a head flag set exactly when the method is
        // HEAD.
        EXPECT_EQ(found.head, std::string(c.method) == "HEAD");
    }
}

TEST(Routing, HeadIsMarkedWhereverItGoes) {
    // The server must not send a body after HEAD, whatever the reply.
    for (const char* target : {"/api/2/BTCUSD/money/ticker", "/status", "/nothing"})
        EXPECT_TRUE(ticker::route("HEAD", target).head) << target;
}

TEST(Routing, HostFieldsAsHttp11AsksThem) {
    using Hosts = std::vector<std::string_view>;
    // Under version 11 exactly one Host field passes, even with an empty value. Under version 10
    // none also passes, but two are refused under either. Values with a space, a slash or an '@'
    // are refused.
    const struct {
        unsigned version;
        Hosts hosts;
        bool valid;
    } cases[] = {
        {11, {"market.example"}, true},
        {11, {"127.0.0.1:8080"}, true},
        {11, {"[::1]:8080"}, true},
        {11, {""}, true}, // allowed when the target names no authority
        {11, {}, false},
        {11, {"a", "a"}, false},
        {10, {}, true},
        {10, {"a", "b"}, false},
        {11, {"a b"}, false},
        {11, {"a/b"}, false},
        {11, {"user@host"}, false},
    };
    for (const auto& c : cases) {
        // The trace names the version, the field count and the first value, since a row has no
        // name of its own.
        SCOPED_TRACE(std::to_string(c.version) + " " + std::to_string(c.hosts.size()) +
                     (c.hosts.empty() ? "" : " " + std::string(c.hosts[0])));
        EXPECT_EQ(ticker::validHostFields(c.version, c.hosts), c.valid);
    }
}
