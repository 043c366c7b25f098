#pragma once

#include "ReplySource.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ticker {

// What one client, and all of them together, may hold of the server.
struct ServerLimits {
    // Open connections; past it a new one gets a 503 and is closed.
    size_t maxConnections = 10000;
    // Open connections from one client address; past it, the same refusal.
    size_t maxPerAddress = 256;
    // From the first byte of a request head (or from the connection's start) to its end,
    // however slowly the bytes come; a request not in by then is dropped with its connection.
    std::chrono::milliseconds headTimeout{5000};
    // How long a keep-alive connection may wait for its next request, and a reply may take
    // to be written.
    std::chrono::milliseconds idleTimeout{10000};
};

// The HTTP/1.1 server of the ticker service: event-driven, on a few threads whatever the
// number of connections. Parses and routes requests (see Routing.h) and asks `source` for
// the ticker and status replies. Pipelined requests are answered in order; a malformed
// request gets a 400 and its connection closes. It serves any number of listening sockets:
// TCP, Unix stream sockets, and sockets handed over by whoever started it.
class HttpServer {
public:
    // A server listening on nothing yet.
    static std::unique_ptr<HttpServer> create(ReplySource& source, const ServerLimits& limits);
    // create() and listenTcp(): null, with the reason in `error`, when it cannot listen.
    static std::unique_ptr<HttpServer> listen(const std::string& address, uint16_t port,
                                              ReplySource& source, const ServerLimits& limits,
                                              std::string& error);
    ~HttpServer(); // stops first when still serving

    // Listens on `address` (an IP address, or a host name resolved once) and `port` (0 picks
    // a free one). False, with the reason in `error`, when it cannot.
    bool listenTcp(const std::string& address, uint16_t port, std::string& error);
    // Listens on a Unix stream socket made at `path` with mode 0600; nothing may be at `path`
    // yet (claiming the path is the caller's business).
    bool listenUnix(const std::string& path, std::string& error);
    // Serves `fd`, a listening stream socket (TCP or Unix) opened by someone else, and owns
    // it from now on. False, with the reason in `error`, when it is no such socket.
    bool adopt(int fd, std::string& error);

    // Where it listens, in the order the sockets were added: "http://ADDR:PORT/" for TCP,
    // "unix:PATH" for a Unix socket.
    std::vector<std::string> addresses() const;
    // The port of the first TCP socket; 0 when there is none.
    uint16_t port() const;

    // Calls `onIdle` once, from a server thread, when no connection has been open for
    // `after` (counted from start() or from the last connection's close). A connection that
    // opens meanwhile puts it off until it closes. Set before start().
    void exitWhenIdle(std::chrono::milliseconds after, std::function<void()> onIdle);

    // Serves on `threads` threads of its own until stop().
    void start(unsigned threads);

    // Stops accepting, closes idle connections and those still sending a request, lets
    // the replies already asked for be written, and returns within `grace` (connections
    // still busy then are dropped).
    void stop(std::chrono::milliseconds grace);

    struct Impl;

private:
    explicit HttpServer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

} // namespace ticker
