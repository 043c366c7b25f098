#pragma once

// The seam between the HTTP server and the markets. The server parses requests, routes them
// (404, 405, HEAD, absolute-form targets) and writes replies; a ReplySource only says what
// the answer to a ticker or status request is. The simulated market is one ReplySource, the
// live market another; main picks one and owns it.

#include "Clock.h"
#include "Currencies.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace ticker {

// One answer, ready to send.
struct Reply {
    Reply() = default;
    Reply(int status, std::shared_ptr<const std::string> body, std::string retryAfter = {})
        : status(status), body(std::move(body)), retryAfter(std::move(retryAfter)) {}

    int status = 200;
    // The JSON body. Shared, so a reply kept ready is sent many times without a copy.
    std::shared_ptr<const std::string> body;
    // The value of a "Retry-After" header; empty for none.
    std::string retryAfter;
    // For caches, on a 200 only: how many whole seconds it stays the reply the service would
    // give ("Cache-Control: public, max-age=N"); 0 means it is not to be kept ("no-store").
    int maxAge = 0;
    // A strong entity tag of the body's figures, quotes included; empty for none.
    std::string etag;
    // When its figures were fetched or made (wall clock); none for no "Last-Modified".
    std::optional<Micros> lastModified;
};

// Answers ticker and status requests. Called from the server's threads, several at once, so
// an implementation guards what it shares. Owned by main; outlives the server.
class ReplySource {
public:
    using Answer = std::function<void(Reply)>;

    virtual ~ReplySource() = default;

    // Answers a request for `currency` by calling `answer` exactly once: at once, inside this
    // call, or later from any thread (the server then resumes the waiting connection). Never
    // blocks the caller. `answer` may be called after the server has stopped; it then does
    // nothing.
    virtual void ticker(const Currency& currency, Answer answer) = 0;

    // The answer to GET /api/2/BTC<CODE>/money/history?hours=H, at once (it never waits on
    // a database); none means the market keeps no history (404).
    virtual std::optional<Reply> history(const Currency& currency, int hours) {
        (void)currency;
        (void)hours;
        return std::nullopt;
    }

    // The answer to GET /status, at once; none means the service has no status page (404).
    virtual std::optional<Reply> status() { return std::nullopt; }
};

} // namespace ticker
