// The HTTP/1.1 server both markets answer through. A connection passes through these phases:
//   accept     a listener takes it and counts it against the caps (all connections, and per
//              remote address); one over a cap is answered "busy" and closed;
//   head       (Phase::Head) reading a request's head, and any small body, before the head
//              timeout; a head or body too large, or malformed, is refused and closes;
//   dispatch   (Phase::Answer) the route chosen and the reply source asked, with no deadline
//              while it answers, now or later from any thread;
//   writing    (Phase::Write) the reply written, within the idle timeout;
//   keep-alive (Phase::Idle) waiting, with no buffer held, for the next request until the
//              idle timeout; a request already read behind the last goes straight to head;
//   closing    (Phase::Draining) after "Connection: close" or when stopping: end of stream
//              sent, then what the client still sends is read and dropped for a second, so
//              the last reply arrives whole; then (Phase::Closed) the socket closes.
#include "HttpServer.h"

#include "Conditional.h"
#include "Routing.h"
#include "TickerReply.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/generic/stream_protocol.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/status.hpp>
#include <boost/beast/http/string_body.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;
// TCP and Unix sockets alike.
using stream = asio::generic::stream_protocol;
using boost::system::error_code;
using Clock = std::chrono::steady_clock;

namespace ticker {

namespace {

constexpr size_t kHeadLimit = 8 * 1024;
// Nothing here takes a body; a small one is read and dropped, a bigger one refused.
constexpr size_t kBodyLimit = 64 * 1024;
// After the last reply of a connection, how long what the client still sends is read and
// dropped, so that closing does not reset the connection under the reply.
constexpr auto kDrainTime = std::chrono::seconds(1);
// Refusals being written at once past the caps; past these, new connections are closed
// without a word.
constexpr size_t kRefusalsAtOnce = 256;
// A pause before accepting again when the process is out of file descriptors.
constexpr auto kAcceptPause = std::chrono::milliseconds(100);

std::shared_ptr<const std::string> errorBody(std::string_view message) {
    return std::make_shared<const std::string>(errorReply(message));
}

// "Date: Fri, 11 Dec 2026 17:30:00 GMT\r\n", made once a second on each thread.
std::string_view dateHeader() {
    thread_local time_t second = -1;
    thread_local std::array<char, 64> text;
    thread_local size_t length = 0;
    const time_t now = std::time(nullptr);
    if (now != second) {
        std::tm utc{};
        gmtime_r(&now, &utc);
        length =
            std::strftime(text.data(), text.size(), "Date: %a, %d %b %Y %H:%M:%S GMT\r\n", &utc);
        second = now;
    }
    return {text.data(), length};
}

// The HTTP date of a Last-Modified second, made again only when the second changes (on
// each thread): a reply ready for many requests keeps its second.
const std::string& lastModifiedText(int64_t second) {
    thread_local int64_t made = INT64_MIN;
    thread_local std::string text;
    if (second != made) {
        text = httpDate(second);
        made = second;
    }
    return text;
}

// Replies the server makes itself.
struct CannedReplies {
    Reply notFound{404, errorBody("not found"), {}};
    Reply notAllowed{405, errorBody("method not allowed"), {}};
    Reply badRequest{400, errorBody("bad request"), {}};
    Reply bodyTooLarge{413, errorBody("request body too large"), {}};
    Reply headTooLarge{431, errorBody("request head too large"), {}};
    Reply busy{503, errorBody("too many connections"), "1"};
};

// Keeps late answers from reaching a server that has stopped.
struct AnswerGate {
    std::mutex lock;
    bool open = true;
};

class Connection;

// One listening socket, and the pause before accepting again when out of descriptors.
struct Listener {
    explicit Listener(asio::io_context& context) : acceptor(context), pause(context) {}
    asio::basic_socket_acceptor<stream> acceptor;
    asio::steady_timer pause;
};

// The IP address of a TCP endpoint; empty for any other (a Unix peer).
std::string ipAddress(const stream::endpoint& endpoint) {
    char text[INET6_ADDRSTRLEN] = "";
    const sockaddr* address = endpoint.data();
    if (address->sa_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text,
                  sizeof text);
    else if (address->sa_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text,
                  sizeof text);
    return text;
}

// "http://ADDR:PORT/" or "unix:PATH"; empty for anything else.
std::string describe(const stream::endpoint& endpoint) {
    const sockaddr* address = endpoint.data();
    if (address->sa_family == AF_UNIX) {
        const auto* local = reinterpret_cast<const sockaddr_un*>(address);
        const size_t length = endpoint.size() - offsetof(sockaddr_un, sun_path);
        return "unix:" + std::string(local->sun_path, strnlen(local->sun_path, length));
    }
    const std::string ip = ipAddress(endpoint);
    if (ip.empty())
        return {};
    const uint16_t port = ntohs(address->sa_family == AF_INET
                                    ? reinterpret_cast<const sockaddr_in*>(address)->sin_port
                                    : reinterpret_cast<const sockaddr_in6*>(address)->sin6_port);
    const std::string host = address->sa_family == AF_INET6 ? "[" + ip + "]" : ip;
    return "http://" + host + ":" + std::to_string(port) + "/";
}

} // namespace

struct HttpServer::Impl {
    Impl(ReplySource& source, const ServerLimits& limits)
        : source(source), limits(limits), contexts(1), idleTimer(contexts[0]) {}

    void accept(Listener& listener);
    void onAccept(Listener& listener, error_code error, stream::socket socket);
    void forget(Connection* connection, const std::string& address, bool refused);
    void armIdle(uint64_t epoch);
    void stop(std::chrono::milliseconds grace);

    ReplySource& source;
    const ServerLimits limits;
    const CannedReplies canned;
    const std::shared_ptr<AnswerGate> gate = std::make_shared<AnswerGate>();

    // Every connection, whatever its state; guarded by `lock`. Declared before the event
    // loops: connections that die with a loop's pending handlers still find it.
    std::mutex lock;
    std::condition_variable drained;
    std::unordered_map<Connection*, std::weak_ptr<Connection>> connections;
    std::unordered_map<std::string, size_t> perAddress;
    size_t counted = 0;  // connections within the caps
    size_t refusing = 0; // connections being refused
    bool stopping = false;
    // Counts connections opening and the last one closing; an idle timer armed at one count
    // fires for nothing once it has moved on.
    uint64_t idleEpoch = 0;
    std::chrono::milliseconds idleAfter{0};
    std::function<void()> onIdle;

    // One event loop a thread, as many as threads; each connection lives on one of them.
    // Declared before what uses them.
    std::deque<asio::io_context> contexts;
    size_t nextContext = 0;
    std::vector<std::unique_ptr<Listener>> listeners; // on the first loop
    asio::steady_timer idleTimer;                     // on the first loop
    std::vector<asio::executor_work_guard<asio::io_context::executor_type>> work;
    std::vector<std::thread> threads;
};

namespace {

// One client connection, on one event loop and so one thread: its handlers never overlap. It reads
// one request, has it answered, writes the reply, and only then reads the next, so pipelined
// requests are answered in order. A timer always runs while the connection is open: it
// holds the connection alive, and closes it when the deadline of its phase passes.
class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(HttpServer::Impl& server, stream::socket socket, std::string address, bool refused)
        : m_server(server), m_socket(std::move(socket)), m_timer(m_socket.get_executor()),
          m_address(std::move(address)), m_refused(refused) {}
    ~Connection() { m_server.forget(this, m_address, m_refused); }

    stream::socket::executor_type executor() { return m_socket.get_executor(); }

    void start() {
        if (m_phase == Phase::Closed) // stopped before it started
            return;
        m_deadline = Clock::now() + m_server.limits.headTimeout;
        armTimer();
        if (m_refused) {
            m_keepAlive = false;
            return send(m_server.canned.busy, false);
        }
        readHead();
    }

    // The server is stopping: a connection waiting for or reading a request closes now;
    // one with a reply on its way closes once the reply is written.
    void stop() {
        m_stopping = true;
        if (m_phase == Phase::Idle || m_phase == Phase::Head)
            closeNow();
    }

    // A late answer from the reply source, back on the connection's thread.
    void answered(Reply reply) {
        if (m_phase == Phase::Answer)
            send(reply, m_answerHead);
    }

private:
    enum class Phase { Idle, Head, Answer, Write, Draining, Closed };

    using Self = std::shared_ptr<Connection>;

    // The timer fires at the deadline it was set to; a deadline moved later only re-arms it
    // then, so a request costs no timer operation unless its deadline comes sooner.
    void setDeadline(Clock::time_point deadline) {
        m_deadline = deadline;
        if (deadline < m_timer.expiry() && m_timer.expires_at(deadline) > 0)
            armTimer();
    }
    void armTimer() {
        m_timer.expires_at(m_deadline);
        m_timer.async_wait([self = shared_from_this()](error_code error) {
            if (!error)
                self->onTimer();
        });
    }
    void onTimer() {
        if (m_phase == Phase::Closed)
            return;
        if (Clock::now() < m_deadline)
            return armTimer();
        closeNow();
    }

    void readHead() {
        m_phase = Phase::Head;
        m_parser.emplace();
        m_parser->header_limit(kHeadLimit);
        m_parser->body_limit(kBodyLimit);
        http::async_read_header(
            m_socket, m_buffer, *m_parser,
            [self = shared_from_this()](error_code error, size_t) { self->onHead(error); });
    }

    void onHead(error_code error) {
        if (m_phase != Phase::Head)
            return;
        if (error)
            return readFailed(error);
        const auto& request = m_parser->get();
        // A body framed two ways, or by a coding other than chunked, cannot be delimited
        // safely: whatever was read next could be another request smuggled inside it.
        if (request.count(http::field::transfer_encoding) &&
            (request.count(http::field::content_length) || !m_parser->chunked()))
            return refuse(m_server.canned.badRequest);
        std::vector<std::string_view> hosts;
        for (auto [at, end] = request.equal_range(http::field::host); at != end; ++at)
            hosts.emplace_back(at->value().data(), at->value().size());
        if (!validHostFields(request.version(), hosts))
            return refuse(m_server.canned.badRequest);
        // Nothing here takes a body, so a client that waits for "100 Continue" before sending
        // one is answered at once instead (RFC 9110, 10.1.1), its body never read.
        if (m_parser->is_done() ||
            boost::beast::iequals(request[http::field::expect], "100-continue"))
            return dispatch();
        http::async_read(m_socket, m_buffer, *m_parser,
                         [self = shared_from_this()](error_code error, size_t) {
                             if (self->m_phase != Phase::Head)
                                 return;
                             if (error)
                                 return self->readFailed(error);
                             self->dispatch();
                         });
    }

    void readFailed(error_code error) {
        if (error == http::error::header_limit)
            return refuse(m_server.canned.headTooLarge);
        if (error == http::error::body_limit)
            return refuse(m_server.canned.bodyTooLarge);
        // The client went away, or the connection broke (or was closed by its deadline).
        if (error.category() != http::make_error_code(http::error::bad_value).category() ||
            error == http::error::end_of_stream || error == http::error::partial_message ||
            error == http::error::short_read)
            return closeNow();
        refuse(m_server.canned.badRequest); // a malformed request
    }

    // Answers a request that cannot be served, and closes the connection after it.
    void refuse(const Reply& reply) {
        m_keepAlive = false;
        send(reply, false);
    }

    void dispatch() {
        const auto& request = m_parser->get();
        // A body left unread cannot be told from the next request: the connection closes.
        m_keepAlive = request.keep_alive() && m_parser->is_done();
        m_http10 = request.version() < 11;
        const auto method = request.method_string();
        const auto target = request.target();
        // Kept in the connection's own strings, whose room the next request reuses.
        m_preconditions.ifNoneMatch.reset();
        m_preconditions.ifModifiedSince.reset();
        for (auto [at, end] = request.equal_range(http::field::if_none_match); at != end; ++at) {
            if (!m_preconditions.ifNoneMatch)
                m_preconditions.ifNoneMatch.emplace(std::move(m_noneMatchRoom)).clear();
            else
                m_preconditions.ifNoneMatch->push_back(',');
            m_preconditions.ifNoneMatch->append(at->value().data(), at->value().size());
        }
        if (request.count(http::field::if_modified_since) == 1) {
            const auto since = request[http::field::if_modified_since];
            m_preconditions.ifModifiedSince.emplace(since.data(), since.size());
        }
        const Route where = route({method.data(), method.size()}, {target.data(), target.size()});
        m_parser.reset();
        switch (where.kind) {
        case Route::NotFound:
            return send(m_server.canned.notFound, where.head);
        case Route::MethodNotAllowed:
            return send(m_server.canned.notAllowed, where.head);
        case Route::Status:
            if (auto status = m_server.source.status())
                return send(*status, where.head);
            return send(m_server.canned.notFound, where.head);
        case Route::BadRequest:
            return send(m_server.canned.badRequest, where.head);
        case Route::History:
            if (auto history = m_server.source.history(*where.currency, where.hours))
                return send(*history, where.head);
            return send(m_server.canned.notFound, where.head);
        case Route::Ticker:
            return askTicker(*where.currency, where.head);
        }
    }

    // Asks the reply source, which may answer during the call or later from any thread.
    void askTicker(const Currency& currency, bool head) {
        struct Waiting {
            std::mutex lock;
            bool asked = false; // the call has returned
            std::optional<Reply> early;
        };
        m_phase = Phase::Answer;
        m_answerHead = head;
        setDeadline(Clock::time_point::max());
        auto waiting = std::make_shared<Waiting>();
        m_server.source.ticker(
            currency, [waiting, gate = m_server.gate, weak = weak_from_this()](Reply reply) {
                {
                    std::lock_guard lock(waiting->lock);
                    if (!waiting->asked) {
                        waiting->early = std::move(reply);
                        return;
                    }
                }
                std::lock_guard lock(gate->lock);
                if (!gate->open)
                    return;
                if (Self self = weak.lock())
                    asio::post(self->executor(), [self, reply = std::move(reply)]() mutable {
                        self->answered(std::move(reply));
                    });
            });
        std::optional<Reply> early;
        {
            std::lock_guard lock(waiting->lock);
            waiting->asked = true;
            early = std::move(waiting->early);
        }
        if (early)
            send(*early, head);
    }

    // Writes `reply`, or "304 Not Modified" when the request's preconditions allow; a HEAD
    // request (`head`) gets the same head without the body. A reply a cache may keep says
    // for how long, with its validators; any other says "no-store".
    void send(const Reply& reply, bool head) {
        const bool unchanged = notModified(reply, m_preconditions);
        const auto status = unchanged ? 304u : static_cast<unsigned>(reply.status);
        const auto reason = http::obsolete_reason(http::int_to_status(status));
        const size_t length = reply.body ? reply.body->size() : 0;
        if (m_stopping)
            m_keepAlive = false;

        m_head.clear();
        m_head.append("HTTP/1.1 ")
            .append(std::to_string(status))
            .append(" ")
            .append(reason.data(), reason.size())
            .append("\r\n");
        if (!unchanged) {
            m_head.append("Content-Type: application/json\r\nContent-Length: ");
            m_head.append(std::to_string(length)).append("\r\n");
        }
        m_head.append(dateHeader());
        if (reply.status == 200 && reply.maxAge > 0)
            m_head.append("Cache-Control: public, max-age=")
                .append(std::to_string(reply.maxAge))
                .append("\r\n");
        else
            m_head.append("Cache-Control: no-store\r\n");
        if (!reply.etag.empty())
            m_head.append("ETag: ").append(reply.etag).append("\r\n");
        if (reply.lastModified)
            m_head.append("Last-Modified: ")
                .append(lastModifiedText(*reply.lastModified / kMicrosPerSecond))
                .append("\r\n");
        if (reply.status == 405)
            m_head.append("Allow: GET, HEAD\r\n");
        if (!reply.retryAfter.empty())
            m_head.append("Retry-After: ").append(reply.retryAfter).append("\r\n");
        if (!m_keepAlive)
            m_head.append("Connection: close\r\n");
        else if (m_http10)
            m_head.append("Connection: keep-alive\r\n");
        m_head.append("\r\n");
        m_body = head || unchanged ? nullptr : reply.body;
        if (m_preconditions.ifNoneMatch)
            m_noneMatchRoom = std::move(*m_preconditions.ifNoneMatch);

        m_phase = Phase::Write;
        setDeadline(Clock::now() + m_server.limits.idleTimeout);
        const std::array<asio::const_buffer, 2> buffers{
            asio::buffer(m_head), m_body ? asio::buffer(*m_body) : asio::const_buffer()};
        asio::async_write(m_socket, buffers, [self = shared_from_this()](error_code error, size_t) {
            self->onWritten(error);
        });
    }

    void onWritten(error_code error) {
        if (m_phase != Phase::Write)
            return;
        m_body.reset();
        if (error)
            return closeNow();
        if (!m_keepAlive || m_stopping)
            return drainAndClose();
        if (m_buffer.size() > 0) {
            // The next request came with this one: pipelined.
            setDeadline(Clock::now() + m_server.limits.headTimeout);
            return readHead();
        }
        waitForRequest();
    }

    // Between requests the connection holds no buffer: it waits until bytes can be read.
    void waitForRequest() {
        m_phase = Phase::Idle;
        m_buffer.shrink_to_fit();
        setDeadline(Clock::now() + m_server.limits.idleTimeout);
        m_socket.async_wait(stream::socket::wait_read,
                            [self = shared_from_this()](error_code error) {
                                if (self->m_phase != Phase::Idle)
                                    return;
                                if (error)
                                    return self->closeNow();
                                self->setDeadline(Clock::now() + self->m_server.limits.headTimeout);
                                self->readHead();
                            });
    }

    // Sends end of stream, then reads and drops what the client still sends until it
    // closes too, for a short while, so the last reply arrives whole.
    void drainAndClose() {
        m_phase = Phase::Draining;
        error_code ignored;
        m_socket.shutdown(stream::socket::shutdown_send, ignored);
        setDeadline(Clock::now() + kDrainTime);
        drain();
    }
    void drain() {
        m_buffer.clear();
        m_socket.async_read_some(m_buffer.prepare(4096),
                                 [self = shared_from_this()](error_code error, size_t) {
                                     if (self->m_phase != Phase::Draining)
                                         return;
                                     if (error)
                                         return self->closeNow();
                                     self->drain();
                                 });
    }

    void closeNow() {
        if (m_phase == Phase::Closed)
            return;
        m_phase = Phase::Closed;
        error_code ignored;
        m_socket.close(ignored);
        m_timer.cancel();
        m_parser.reset();
        m_body.reset();
    }

    HttpServer::Impl& m_server;
    stream::socket m_socket;
    asio::steady_timer m_timer;
    Clock::time_point m_deadline;
    boost::beast::flat_buffer m_buffer;
    std::optional<http::request_parser<http::string_body>> m_parser;
    Preconditions m_preconditions;             // of the request being answered
    std::string m_noneMatchRoom;               // its If-None-Match's room between requests
    std::string m_head;                        // the head of the reply being written
    std::shared_ptr<const std::string> m_body; // the body being written
    Phase m_phase = Phase::Head;
    bool m_keepAlive = true;
    bool m_http10 = false;
    bool m_answerHead = false;
    bool m_stopping = false;
    const std::string m_address; // empty for a Unix peer
    const bool m_refused;
};

bool outOfDescriptors(const error_code& error) {
    return error == asio::error::no_descriptors || error == asio::error::no_buffer_space ||
           error == asio::error::no_memory ||
           error == error_code(ENFILE, boost::system::system_category());
}

} // namespace

void HttpServer::Impl::accept(Listener& listener) {
    asio::io_context& context = contexts[nextContext++ % contexts.size()];
    listener.acceptor.async_accept(context,
                                   [this, &listener](error_code error, stream::socket socket) {
                                       onAccept(listener, error, std::move(socket));
                                   });
}

void HttpServer::Impl::onAccept(Listener& listener, error_code error, stream::socket socket) {
    if (!listener.acceptor.is_open())
        return;
    if (error) {
        if (!outOfDescriptors(error))
            return accept(listener);
        listener.pause.expires_after(kAcceptPause);
        listener.pause.async_wait([this, &listener](error_code) {
            asio::post(listener.acceptor.get_executor(), [this, &listener] {
                if (listener.acceptor.is_open())
                    accept(listener);
            });
        });
        return;
    }
    error_code ignored;
    // Empty for a Unix peer: every one of them is this user, so the cap per address, which
    // keeps one remote host from crowding out the others, does not apply to them; the cap on
    // all connections does.
    const std::string address = ipAddress(socket.remote_endpoint(ignored));
    if (!address.empty())
        socket.set_option(tcp::no_delay(true), ignored);

    std::shared_ptr<Connection> connection;
    {
        std::lock_guard guard(lock);
        if (stopping)
            return;
        ++idleEpoch;
        size_t unlimited = 0;
        size_t& fromAddress = address.empty() ? unlimited : perAddress[address];
        const bool refused = counted >= limits.maxConnections ||
                             (!address.empty() && fromAddress >= limits.maxPerAddress);
        if (refused && refusing >= kRefusalsAtOnce) {
            if (fromAddress == 0 && !address.empty())
                perAddress.erase(address);
            socket.close(ignored);
            return accept(listener);
        }
        if (refused) {
            ++refusing;
            if (fromAddress == 0 && !address.empty())
                perAddress.erase(address);
        } else {
            ++counted;
            ++fromAddress;
        }
        connection = std::make_shared<Connection>(*this, std::move(socket), address, refused);
        connections.emplace(connection.get(), connection);
    }
    asio::dispatch(connection->executor(), [connection] { connection->start(); });
    accept(listener);
}

void HttpServer::Impl::forget(Connection* connection, const std::string& address, bool refused) {
    std::lock_guard guard(lock);
    connections.erase(connection);
    if (refused) {
        --refusing;
    } else {
        --counted;
        if (address.empty()) {
            // a Unix peer, not counted by address
        } else if (const auto it = perAddress.find(address);
                   it != perAddress.end() && --it->second == 0) {
            perAddress.erase(it);
        }
    }
    if (connections.empty()) {
        drained.notify_all();
        if (idleAfter.count() > 0 && !stopping)
            asio::post(contexts[0], [this, epoch = ++idleEpoch] { armIdle(epoch); });
    }
}

// On the first loop. Re-arming cancels the wait armed before.
void HttpServer::Impl::armIdle(uint64_t epoch) {
    idleTimer.expires_after(idleAfter);
    idleTimer.async_wait([this, epoch](error_code error) {
        if (error)
            return;
        {
            std::lock_guard guard(lock);
            if (epoch != idleEpoch || !connections.empty() || stopping || !onIdle)
                return;
        }
        const auto call = std::move(onIdle);
        onIdle = nullptr;
        call();
    });
}

void HttpServer::Impl::stop(std::chrono::milliseconds grace) {
    const auto deadline = Clock::now() + grace;
    asio::post(contexts[0], [this] {
        error_code ignored;
        for (auto& listener : listeners) {
            listener->acceptor.close(ignored);
            listener->pause.cancel();
        }
        idleTimer.cancel();
    });
    std::vector<std::shared_ptr<Connection>> open;
    {
        std::lock_guard guard(lock);
        stopping = true;
        for (const auto& [_, weak] : connections) {
            if (auto connection = weak.lock())
                open.push_back(std::move(connection));
        }
    }
    for (auto& connection : open)
        asio::post(connection->executor(), [connection] { connection->stop(); });
    open.clear();
    {
        std::unique_lock guard(lock);
        drained.wait_until(guard, deadline, [this] { return connections.empty(); });
    }
    {
        std::lock_guard guard(gate->lock);
        gate->open = false;
    }
    work.clear();
    for (asio::io_context& context : contexts)
        context.stop();
    for (std::thread& thread : threads)
        thread.join();
    threads.clear();
}

HttpServer::HttpServer(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

HttpServer::~HttpServer() {
    if (!m_impl->threads.empty())
        stop(std::chrono::milliseconds(0));
}

std::unique_ptr<HttpServer> HttpServer::create(ReplySource& source, const ServerLimits& limits) {
    return std::unique_ptr<HttpServer>(new HttpServer(std::make_unique<Impl>(source, limits)));
}

std::unique_ptr<HttpServer> HttpServer::listen(const std::string& address, uint16_t port,
                                               ReplySource& source, const ServerLimits& limits,
                                               std::string& error) {
    auto server = create(source, limits);
    if (!server->listenTcp(address, port, error))
        return nullptr;
    return server;
}

bool HttpServer::listenTcp(const std::string& address, uint16_t port, std::string& error) {
    error_code failure;
    tcp::endpoint endpoint(asio::ip::make_address(address, failure), port);
    if (failure) {
        tcp::resolver resolver(m_impl->contexts[0]);
        const auto found =
            resolver.resolve(address, std::to_string(port), tcp::resolver::passive, failure);
        if (!failure && !found.empty())
            endpoint = found.begin()->endpoint();
    }
    auto listener = std::make_unique<Listener>(m_impl->contexts[0]);
    auto& acceptor = listener->acceptor;
    const stream::endpoint where(endpoint);
    if (!failure)
        acceptor.open(where.protocol(), failure);
    if (!failure)
        acceptor.set_option(asio::socket_base::reuse_address(true), failure);
    if (!failure)
        acceptor.bind(where, failure);
    if (!failure)
        acceptor.listen(asio::socket_base::max_listen_connections, failure);
    if (failure) {
        error = failure.message();
        return false;
    }
    m_impl->listeners.push_back(std::move(listener));
    return true;
}

bool HttpServer::listenUnix(const std::string& path, std::string& error) {
    if (path.empty() || path.size() >= sizeof(sockaddr_un::sun_path)) {
        error = "the socket path must be 1 to " +
                std::to_string(sizeof(sockaddr_un::sun_path) - 1) + " bytes long";
        return false;
    }
    auto listener = std::make_unique<Listener>(m_impl->contexts[0]);
    auto& acceptor = listener->acceptor;
    const stream::endpoint where(asio::local::stream_protocol::endpoint{path});
    error_code failure;
    acceptor.open(where.protocol(), failure);
    if (!failure) {
        // Made 0600 from the start: no moment when another user could connect.
        const mode_t mask = ::umask(0177);
        acceptor.bind(where, failure);
        ::umask(mask);
    }
    if (!failure && ::chmod(path.c_str(), 0600) != 0)
        failure = error_code(errno, boost::system::system_category());
    if (!failure)
        acceptor.listen(asio::socket_base::max_listen_connections, failure);
    if (failure) {
        error = failure.message();
        return false;
    }
    m_impl->listeners.push_back(std::move(listener));
    return true;
}

bool HttpServer::adopt(int fd, std::string& error) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    int type = 0;
    socklen_t typeLength = sizeof type;
    int listening = 0;
    socklen_t listeningLength = sizeof listening;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &typeLength) != 0 ||
        ::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &listeningLength) != 0) {
        error = "descriptor " + std::to_string(fd) + " is not a socket";
        return false;
    }
    const int family = address.ss_family;
    if (type != SOCK_STREAM || !listening ||
        (family != AF_UNIX && family != AF_INET && family != AF_INET6)) {
        error = "descriptor " + std::to_string(fd) + " is not a listening stream socket";
        return false;
    }
    auto listener = std::make_unique<Listener>(m_impl->contexts[0]);
    error_code failure;
    listener->acceptor.assign(stream(family, family == AF_UNIX ? 0 : IPPROTO_TCP), fd, failure);
    if (failure) {
        error = failure.message();
        return false;
    }
    m_impl->listeners.push_back(std::move(listener));
    return true;
}

std::vector<std::string> HttpServer::addresses() const {
    std::vector<std::string> names;
    for (const auto& listener : m_impl->listeners) {
        error_code ignored;
        names.push_back(describe(listener->acceptor.local_endpoint(ignored)));
    }
    return names;
}

uint16_t HttpServer::port() const {
    for (const auto& listener : m_impl->listeners) {
        error_code ignored;
        const stream::endpoint endpoint = listener->acceptor.local_endpoint(ignored);
        const sockaddr* address = endpoint.data();
        if (address->sa_family == AF_INET)
            return ntohs(reinterpret_cast<const sockaddr_in*>(address)->sin_port);
        if (address->sa_family == AF_INET6)
            return ntohs(reinterpret_cast<const sockaddr_in6*>(address)->sin6_port);
    }
    return 0;
}

void HttpServer::exitWhenIdle(std::chrono::milliseconds after, std::function<void()> onIdle) {
    std::lock_guard guard(m_impl->lock);
    m_impl->idleAfter = after;
    m_impl->onIdle = std::move(onIdle);
}

void HttpServer::start(unsigned threads) {
    Impl& impl = *m_impl;
    while (impl.contexts.size() < std::max(threads, 1u))
        impl.contexts.emplace_back();
    for (asio::io_context& context : impl.contexts)
        impl.work.emplace_back(context.get_executor());
    asio::post(impl.contexts[0], [&impl] {
        for (auto& listener : impl.listeners)
            impl.accept(*listener);
        if (impl.idleAfter.count() > 0) {
            std::unique_lock guard(impl.lock);
            const uint64_t epoch = impl.idleEpoch;
            guard.unlock();
            impl.armIdle(epoch);
        }
    });
    for (asio::io_context& context : impl.contexts)
        impl.threads.emplace_back([&context] { context.run(); });
}

void HttpServer::stop(std::chrono::milliseconds grace) {
    m_impl->stop(grace);
}

} // namespace ticker
