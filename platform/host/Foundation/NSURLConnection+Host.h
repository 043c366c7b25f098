#pragma once

// What a host program sets for all URL loading in the process.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace URLLoading {

// curl's CURLOPT_CONNECT_TO entries ("H1:P1:H2:P2", an empty H1 or P1 matches any), for
// every connection made after this call.
void setConnectTo(std::vector<std::string> entries);

// For every connection made after this call, the Unix socket that carries it instead of a
// TCP connection to the URL's host (the request itself is unchanged: same URL, same Host).
// Empty: none.
void setUnixSocket(std::string path);

// Connections started whose ending callback (finish or fail) has not yet returned.
std::size_t connectionsInFlight();

// How one connection ended, as a host sees it without asking the plug-in that made it.
struct URLOutcome {
    // The body bytes an outcome keeps: enough to judge a reply, never a whole large one.
    static constexpr std::size_t maxKeptBodyBytes = 64 * 1024;

    std::string url; // the address asked for
    bool failed = false;
    // Failed: the HTTP client's words (what the delegate's NSError says) and its code.
    std::string error;
    long errorCode = 0;
    // Finished: the final reply's HTTP status, its body's first bytes (at most
    // maxKeptBodyBytes) and the body's whole length.
    long status = 0;
    std::string body;
    std::size_t bodyLength = 0;
};

// Called on the run loop for every connection of the process, right after its delegate's
// ending callback (connectionDidFinishLoading or connectionDidFailWithError) returned, so
// what the plug-in did with the reply is already done. One observer; an empty function
// removes it. The observer may replace itself.
void setCompletionObserver(std::function<void(const URLOutcome&)> observer);

} // namespace URLLoading
