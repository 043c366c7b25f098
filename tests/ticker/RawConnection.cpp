/*
 * A test client socket that keeps every byte it reads in one buffer, shared by receive, response
 * and closedByServer. response cuts whole messages off the front of that buffer and leaves any
 * pipelined extra for the next call. Once a read sees end of stream or an error, the connection
 * stays marked closed. A failed connect leaves the descriptor at -1, which connected() reports.
 * Beside it sit a one-shot GET over a Unix socket and a raise of the open-file limit.
 */
#include "RawConnection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace tickertest {

RawConnection::RawConnection(int port) {
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(m_fd);
        m_fd = -1;
    }
}

RawConnection::RawConnection(const std::string& unixPath) {
    sockaddr_un address{};
    // A path that fills sun_path would leave no terminating zero, so the object is left
    // unconnected with m_fd still -1.
    if (unixPath.size() >= sizeof address.sun_path)
        return;
    m_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    address.sun_family = AF_UNIX;
    unixPath.copy(address.sun_path, unixPath.size());
    if (connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(m_fd);
        m_fd = -1;
    }
}

RawConnection::~RawConnection() {
    if (m_fd >= 0)
        close(m_fd);
}

bool RawConnection::send(const std::string& text) {
    return ::send(m_fd, text.data(), text.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(text.size());
}

std::string RawConnection::receive(size_t expected, std::chrono::milliseconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    // The loop stops as soon as the buffer reaches expected, so a caller can ask for one byte more
    // than it holds to wait for any new data.
    while (m_received.size() < expected && !m_closed) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        pollfd fd{m_fd, POLLIN, 0};
        // The time left is worked out again on each pass, so the deadline covers the whole call. A
        // poll timeout or error ends the wait without marking the connection closed.
        if (left.count() <= 0 || poll(&fd, 1, static_cast<int>(left.count())) <= 0)
            break;
        char buffer[4096];
        const ssize_t n = recv(m_fd, buffer, sizeof buffer, 0);
        // Zero is end of stream and a negative count is an error such as a reset; both count as
        // the server closing.
        if (n <= 0) {
            m_closed = true;
            break;
        }
        m_received.append(buffer, static_cast<size_t>(n));
    }
    return m_received;
}

std::string RawConnection::response(bool head, std::chrono::milliseconds deadline) {
    size_t end;
    while ((end = m_received.find("\r\n\r\n")) == std::string::npos) {
        const size_t had = m_received.size();
        // Asking for one byte more than is held waits for any new data. If none came, the partial
        // head stays buffered and the result is empty.
        receive(had + 1, deadline);
        if (m_received.size() == had)
            return {};
    }
    size_t length = 0;
    const size_t header = m_received.find("Content-Length: ");
    // The header counts only when it starts inside the head. Example: a head ending at offset 100
    // with Content-Length: 20 needs 124 bytes.
    if (!head && header != std::string::npos && header < end)
        length = std::stoul(m_received.substr(header + 16));
    receive(end + 4 + length, deadline);
    if (m_received.size() < end + 4 + length)
        return {};
    std::string one = m_received.substr(0, end + 4 + length);
    // Bytes past this response stay in m_received for the next call.
    m_received.erase(0, one.size());
    return one;
}

bool RawConnection::closedByServer(std::chrono::milliseconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    // Each pass asks for one byte more than is held, so arriving data is kept and the wait goes on
    // until the stream ends or the time runs out.
    while (!m_closed && std::chrono::steady_clock::now() < end)
        receive(m_received.size() + 1, std::chrono::duration_cast<std::chrono::milliseconds>(
                                           end - std::chrono::steady_clock::now()));
    return m_closed;
}

std::string getOverUnixSocket(const std::string& path, const std::string& target) {
    RawConnection connection(path);
    if (!connection.connected() ||
        !connection.send("GET " + target + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"))
        return {};
    return connection.response(false, std::chrono::seconds(5));
}

size_t raiseOpenFileLimit() {
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    // Raises the soft limit to the hard limit; the limit is read again afterwards, so the value
    // returned is the one in force even if the raise failed.
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
    getrlimit(RLIMIT_NOFILE, &files);
    return files.rlim_cur;
}

} // namespace tickertest
