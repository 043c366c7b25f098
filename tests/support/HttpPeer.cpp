/*
 * Runs a loopback HTTP/1.1 test server on raw sockets. One accept thread polls the listening
 * socket and two pipes, and starts a thread for each accepted connection. Each connection thread
 * reads request heads, records them under m_mutex, wakes any waiters, and runs the handler for the
 * path before '?', or a 404 reply when there is none. Handlers answer through HttpConn, which can
 * also send in pieces, stall, close or reset. Stopping makes the wake pipe readable for every
 * poll, and setRefusing goes through the refuse pipe so that only the accept loop closes or
 * reopens the listening socket.
 */
#include "HttpPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <stdexcept>

namespace test {

namespace {

// Statuses not listed get a generic phrase, so the status line is still well formed.
const char* reason(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

// Each char goes through unsigned char, because std::tolower is undefined for negative values.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Only a trailing \r is stripped, since a line's \r can only come at its end.
std::string trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return std::string(text);
}

// The head must end with the last header's CRLF. The final pass of the loop then reads an empty
// line and stops. "GET /a?b HTTP/1.1" gives method GET and path /a?b. Lines without a colon are
// skipped, a repeated header keeps its last value, and names are stored in lower case.
HttpRequest parseHead(std::string_view head) {
    HttpRequest request;
    std::size_t lineEnd = head.find("\r\n");
    std::string_view requestLine = head.substr(0, lineEnd);
    std::size_t first = requestLine.find(' ');
    std::size_t second = requestLine.find(' ', first + 1);
    request.method = std::string(requestLine.substr(0, first));
    if (first != std::string_view::npos)
        request.path = std::string(requestLine.substr(first + 1, second - first - 1));
    while (lineEnd != std::string_view::npos) {
        std::size_t start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        std::string_view line = head.substr(start, lineEnd - start);
        std::size_t colon = line.find(':');
        if (colon != std::string_view::npos)
            request.headers[lower(std::string(line.substr(0, colon)))] =
                trim(line.substr(colon + 1));
    }
    return request;
}

} // namespace

void HttpConn::send(std::string_view bytes) {
    while (m_fd >= 0 && !bytes.empty()) {
        // MSG_NOSIGNAL makes a write to a closed peer return an error instead of raising SIGPIPE.
        // The loop covers partial sends.
        ssize_t sent = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0)
            return; // the client went away; a handler need not care
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
}

void HttpConn::sendSlowly(std::string_view bytes, int pieces, int msBetween) {
    pieces = std::max(1, pieces);
    // Rounds up: 10 bytes in 3 pieces gives a step of 4, so pieces of 4, 4 and 2. A pieces value
    // below 1 counts as 1, and empty bytes send nothing.
    std::size_t step = (bytes.size() + static_cast<std::size_t>(pieces) - 1) / pieces;
    for (std::size_t offset = 0; offset < bytes.size(); offset += step) {
        // The wait comes before every piece but the first. If the peer stops meanwhile, the rest
        // is dropped.
        if (offset > 0 && m_peer.waitStopping(msBetween))
            return;
        send(bytes.substr(offset, step));
    }
}

void HttpConn::reset() {
    if (m_fd < 0)
        return;
    // A linger time of zero makes close send a reset instead of a normal FIN.
    linger hard{1, 0};
    setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    ::close(m_fd);
    m_fd = -1;
}

void HttpConn::close() {
    if (m_fd < 0)
        return;
    ::shutdown(m_fd, SHUT_RDWR);
    ::close(m_fd);
    m_fd = -1;
}

void HttpConn::stall() {
    // Waits in one-second steps, so it ends soon after the peer stops.
    while (!m_peer.waitStopping(1000)) {
    }
}

HttpPeer::HttpPeer() {
    if (pipe(m_wakePipe) != 0 || pipe(m_refusePipe) != 0)
        throw std::runtime_error("pipe failed");
    if (!listenOnPort())
        throw std::runtime_error("cannot listen on loopback");
    // Started last, once the port is known, so port() and url() are valid as soon as the
    // constructor returns.
    m_acceptThread = std::thread([this] { acceptLoop(); });
}

// Listens on 127.0.0.1 at m_port (any free port while it is 0, then remembered).
bool HttpPeer::listenOnPort() {
    m_listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a port. After that m_port is kept, so reopening after refusing
    // binds the same port, and SO_REUSEADDR allows that.
    address.sin_port = htons(m_port);
    socklen_t length = sizeof address;
    if (bind(m_listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(m_listenFd, 1024) != 0 ||
        getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(m_listenFd);
        m_listenFd = -1;
        // On failure the socket is closed and m_listenFd goes back to -1.
        return false;
    }
    m_port = ntohs(address.sin_port);
    return true;
}

void HttpPeer::setRefusing(bool refusing) {
    std::unique_lock lock(m_mutex);
    m_wantRefusing = refusing;
    char wake = 1;
    // The byte is written while m_mutex is held. The wait then releases the lock, so the accept
    // loop can take it and report back.
    [[maybe_unused]] ssize_t written = write(m_refusePipe[1], &wake, 1);
    // The accept loop owns the listening socket: it closes or reopens it.
    m_refusingChanged.wait(lock, [&] { return m_refusing == refusing || m_stopping; });
}

HttpPeer::~HttpPeer() {
    // m_stopping is set before the byte, so any thread woken by the byte sees it. Nothing ever
    // reads the wake pipe, so it stays readable and wakes every later poll too.
    m_stopping = true;
    char wake = 1;
    [[maybe_unused]] ssize_t written = write(m_wakePipe[1], &wake, 1);
    m_acceptThread.join();
    // No new connection threads after the accept loop has ended.
    for (std::thread& thread : m_connThreads)
        thread.join();
    if (m_listenFd >= 0)
        ::close(m_listenFd);
    for (int fd : {m_wakePipe[0], m_wakePipe[1], m_refusePipe[0], m_refusePipe[1]})
        ::close(fd);
}

std::string HttpPeer::connectTo() const {
    return "::127.0.0.1:" + std::to_string(m_port);
}

std::string HttpPeer::url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + std::string(path);
}

void HttpPeer::on(std::string path, Handler handler) {
    std::lock_guard lock(m_mutex);
    // Setting a path again replaces its handler. serve looks handlers up under the same lock.
    m_handlers[std::move(path)] = std::move(handler);
}

// response(200, "{}") gives "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length:
// 2\r\n\r\n{}".
std::string HttpPeer::response(int status, std::string_view body, std::string_view contentType) {
    std::string text = "HTTP/1.1 " + std::to_string(status) + " " + reason(status) + "\r\n";
    text += "Content-Type: " + std::string(contentType) + "\r\n";
    text += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    text += body;
    return text;
}

HttpPeer::Handler HttpPeer::reply(int status, std::string body, std::string contentType) {
    // The text is built once and captured, so every request the handler serves gets the same
    // bytes.
    return [text = response(status, body, contentType)](const HttpRequest&, HttpConn& conn) {
        conn.send(text);
    };
}

std::vector<HttpRequest> HttpPeer::requests() const {
    std::lock_guard lock(m_mutex);
    // Returns a copy, so the caller reads it without the lock.
    return m_requests;
}

bool HttpPeer::waitForRequests(std::size_t count, double timeoutSeconds) const {
    std::unique_lock lock(m_mutex);
    // When the timeout ends, the predicate's value is returned, so the result is true only if
    // enough requests arrived.
    return m_requestSeen.wait_for(lock, std::chrono::duration<double>(timeoutSeconds),
                                  [&] { return m_requests.size() >= count; });
}

bool HttpPeer::waitForRequests(std::size_t count,
                               const std::function<bool(const HttpRequest&)>& which,
                               double timeoutSeconds) const {
    std::unique_lock lock(m_mutex);
    return m_requestSeen.wait_for(lock, std::chrono::duration<double>(timeoutSeconds), [&] {
        return static_cast<std::size_t>(
                   std::count_if(m_requests.begin(), m_requests.end(), which)) >= count;
    });
}

bool HttpPeer::waitStopping(int ms) const {
    pollfd wake{m_wakePipe[0], POLLIN, 0};
    // Returns true at once after a stop, because the wake pipe stays readable. Otherwise returns
    // false once `ms` has passed.
    return poll(&wake, 1, ms) > 0 || m_stopping;
}

void HttpPeer::acceptLoop() {
    for (;;) {
        // poll skips a negative descriptor: while refusing there is no listening socket.
        pollfd fds[3] = {
            {m_listenFd, POLLIN, 0}, {m_wakePipe[0], POLLIN, 0}, {m_refusePipe[0], POLLIN, 0}};
        // A failed poll, for example one interrupted by a signal, is simply tried again.
        if (poll(fds, 3, -1) < 0)
            continue;
        if (m_stopping)
            return;
        // A refuse request is handled before any accept. One byte is read per setRefusing call.
        if (fds[2].revents & POLLIN) {
            char byte;
            [[maybe_unused]] ssize_t got = read(m_refusePipe[0], &byte, 1);
            std::lock_guard lock(m_mutex);
            if (m_wantRefusing && m_listenFd >= 0) {
                ::close(m_listenFd);
                m_listenFd = -1;
            } else if (!m_wantRefusing && m_listenFd < 0 && !listenOnPort()) {
                // An exception leaving a thread's function ends the program through
                // std::terminate.
                throw std::runtime_error("cannot listen again on the same port");
            }
            // m_refusing records the actual socket state, which is what setRefusing waits for.
            m_refusing = m_listenFd < 0;
            m_refusingChanged.notify_all();
            continue;
        }
        if (!(fds[0].revents & POLLIN))
            continue;
        int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        // A failed accept is skipped, and the loop polls again.
        if (fd < 0)
            continue;
        int on = 1;
        // Turns off Nagle's delay, so each small piece from sendSlowly goes out promptly instead
        // of being held back and joined.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        ++m_accepted;
        std::lock_guard lock(m_mutex);
        // The thread list changes only here. The destructor reads it only after the accept thread
        // has been joined.
        m_connThreads.emplace_back([this, fd] { serve(fd); });
    }
}

// Serves requests on one connection until it closes or the peer stops. Only heads are parsed:
// bytes after a blank line are kept in buffer as the start of the next head.
void HttpPeer::serve(int fd) {
    HttpConn conn(fd, *this);
    std::string buffer;
    while (conn.isOpen() && !m_stopping) {
        std::size_t headEnd;
        while ((headEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
            // The wake pipe is polled too, so stopping breaks a connection thread that is waiting
            // for bytes.
            pollfd fds[2] = {{fd, POLLIN, 0}, {m_wakePipe[0], POLLIN, 0}};
            if (poll(fds, 2, -1) < 0 || m_stopping) {
                conn.close();
                return;
            }
            char chunk[4096];
            ssize_t got = recv(fd, chunk, sizeof chunk, 0);
            if (got <= 0) {
                conn.close();
                return;
            }
            buffer.append(chunk, static_cast<std::size_t>(got));
        }
        // Passing headEnd+2 keeps the last header's CRLF, which parseHead needs. Erasing headEnd+4
        // also drops the blank line.
        HttpRequest request = parseHead(std::string_view(buffer).substr(0, headEnd + 2));
        buffer.erase(0, headEnd + 4);
        Handler handler;
        {
            std::lock_guard lock(m_mutex);
            m_requests.push_back(request);
            // The query is cut off for the lookup: "/rates?x=1" finds the handler for "/rates".
            // The handler is copied under the lock and run outside it, so a slow handler blocks
            // neither other connections nor calls to requests().
            auto it = m_handlers.find(request.path.substr(0, request.path.find('?')));
            if (it != m_handlers.end())
                handler = it->second;
        }
        m_requestSeen.notify_all();
        if (!handler)
            handler = reply(404, "not found", "text/plain");
        handler(request, conn);
        // Closes only when the client asked with Connection: close. Otherwise the loop waits for
        // another request on the same connection.
        if (lower(request.headers["connection"]) == "close")
            conn.close();
    }
    conn.close();
}

} // namespace test
