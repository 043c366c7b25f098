#pragma once

// What a host program sets for all URL loading in the process.
#include <cstddef>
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

} // namespace URLLoading
