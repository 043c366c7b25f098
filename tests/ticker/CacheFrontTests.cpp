// The service behind a real HTTP cache (nginx proxy_cache), as README's deployment section
// sets it up: many clients within one max-age reach the service once per code, the cache
// answers MISS then HIT, and once max-age has passed it revalidates and the service answers
// 304 when the figures did not change. The live market runs in this process against loopback
// fakes, behind the service's own HTTP server, with a count of what reaches it.

#include "FakeUpstream.h"
#include "HttpServer.h"
#include "LiveService.h"
#include "MoneyFormat.h"
#include "ReplySource.h"
#include "ServiceProcess.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using tickertest::FakeUpstream;
using tickertest::tickerPath;

namespace {

// Counts the ticker requests that reach the market, by code.
class CountingSource final : public ticker::ReplySource {
public:
    explicit CountingSource(ticker::ReplySource& inner) : m_inner(inner) {}
    void ticker(const ticker::Currency& currency, Answer answer) override {
        {
            std::lock_guard lock(m_lock);
            ++m_counts[std::string(currency.code)];
        }
        m_inner.ticker(currency, std::move(answer));
    }
    std::optional<ticker::Reply> status() override { return m_inner.status(); }
    std::map<std::string, int> counts() {
        std::lock_guard lock(m_lock);
        return m_counts;
    }

private:
    ticker::ReplySource& m_inner;
    std::mutex m_lock;
    std::map<std::string, int> m_counts;
};

std::string nginxPath() {
    for (const char* path : {"/usr/sbin/nginx", "/usr/local/sbin/nginx", "/usr/bin/nginx"})
        if (access(path, X_OK) == 0)
            return path;
    return {};
}

int freeLoopbackPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(fd);
    return port;
}

// nginx as the current user, everything it writes inside a temporary folder, in the
// foreground in a process group of its own, killed with the object.
class Nginx {
public:
    Nginx(const std::string& program, int servicePort) {
        char folder[] = "/tmp/marrowfin-nginx-XXXXXX";
        if (!mkdtemp(folder))
            return;
        m_folder = folder;
        m_port = freeLoopbackPort();
        const std::string f = m_folder;
        std::ofstream(f + "/nginx.conf") << R"(daemon off;
master_process off;
worker_processes 1;
pid )" << f << R"(/nginx.pid;
error_log )" << f << R"(/error.log warn;
events { worker_connections 512; }
http {
    access_log off;
    client_body_temp_path )" << f << R"(/client;
    proxy_temp_path )" << f << R"(/proxy;
    fastcgi_temp_path )" << f << R"(/fastcgi;
    uwsgi_temp_path )" << f << R"(/uwsgi;
    scgi_temp_path )" << f << R"(/scgi;
    proxy_cache_path )" << f << R"(/cache keys_zone=ticker:1m;
    server {
        listen 127.0.0.1:)" << m_port << R"(;
        location / {
            proxy_pass http://127.0.0.1:)"
                                         << servicePort << R"(;
            proxy_http_version 1.1;
            proxy_set_header Connection "";
            proxy_cache ticker;
            proxy_cache_lock on;
            proxy_cache_use_stale updating;
            proxy_cache_revalidate on;
            add_header X-Cache-Status $upstream_cache_status always;
            add_header X-Upstream-Status $upstream_status always;
        }
    }
}
)";
        m_pid = fork();
        if (m_pid == 0) {
            setpgid(0, 0);
            execl(program.c_str(), program.c_str(), "-p", f.c_str(), "-c", "nginx.conf", "-e",
                  (f + "/error.log").c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        if (m_pid > 0)
            setpgid(m_pid, m_pid);
    }
    ~Nginx() {
        if (m_pid > 0) {
            kill(-m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (!m_folder.empty())
            std::filesystem::remove_all(m_folder);
    }
    Nginx(const Nginx&) = delete;
    Nginx& operator=(const Nginx&) = delete;

    int port() const { return m_port; }
    // Whether it answers before the deadline.
    bool waitUntilServing(std::chrono::milliseconds deadline = 10s) const {
        const auto end = std::chrono::steady_clock::now() + deadline;
        while (std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (m_pid <= 0 || waitpid(m_pid, &status, WNOHANG) != 0)
                return false; // it exited: a bad configuration, a port taken
            httplib::Client client("127.0.0.1", m_port);
            client.set_connection_timeout(0, 200'000);
            if (client.Head("/nginx-is-up"))
                return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }
    std::string errorLog() const {
        std::ifstream in(m_folder + "/error.log");
        return {std::istreambuf_iterator<char>(in), {}};
    }

private:
    std::string m_folder;
    int m_port = 0;
    pid_t m_pid = -1;
};

TEST(CacheFront, ManyWidgetsReachTheServiceOncePerCodeAndRevalidateWith304) {
    const std::string program = nginxPath();
    if (program.empty())
        GTEST_SKIP() << "nginx is not installed (scripts/deps installs nginx-light)";

    FakeUpstream upstream;
    ticker::LiveOptions options;
    const std::vector<std::string> args = upstream.upstreamArgs();
    for (size_t i = 1; i < args.size(); i += 2) {
        const size_t equals = args[i].find('=');
        options.bases[args[i].substr(0, equals)] = args[i].substr(equals + 1);
    }
    // Long enough for the burst below to fall in one window, short for the test.
    options.fresh = 4 * ticker::kMicrosPerSecond;
    std::string error;
    auto format = ticker::MoneyFormat::create(error);
    ASSERT_TRUE(format) << error;
    ticker::LiveService live(options, std::move(format), [](const std::string&) {});
    CountingSource counting(live.source());
    auto server = ticker::HttpServer::listen("127.0.0.1", 0, counting, {}, error);
    ASSERT_TRUE(server) << error;
    server->start(2);

    Nginx nginx(program, server->port());
    ASSERT_TRUE(nginx.waitUntilServing()) << nginx.errorLog();

    httplib::Client client("127.0.0.1", nginx.port());
    client.set_read_timeout(10);
    const auto first = client.Get(tickerPath("USD"));
    ASSERT_TRUE(first);
    ASSERT_EQ(first->status, 200) << first->body;
    EXPECT_EQ(first->get_header_value("X-Cache-Status"), "MISS");
    const std::string tag = first->get_header_value("ETag");
    ASSERT_FALSE(tag.empty());
    const auto second = client.Get(tickerPath("USD"));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->get_header_value("X-Cache-Status"), "HIT");
    EXPECT_EQ(second->body, first->body);

    // Many widgets at once, every code, within the window.
    constexpr int kClients = 8;
    constexpr int kRounds = 4;
    std::atomic<int> served = 0;
    std::atomic<int> hits = 0;
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c)
        clients.emplace_back([&] {
            httplib::Client widget("127.0.0.1", nginx.port());
            widget.set_read_timeout(10);
            for (int round = 0; round < kRounds; ++round)
                for (const ticker::Currency& currency : ticker::currencies()) {
                    const auto reply = widget.Get(tickerPath(currency.code));
                    if (reply && reply->status == 200)
                        ++served;
                    if (reply && reply->get_header_value("X-Cache-Status") == "HIT")
                        ++hits;
                }
        });
    for (std::thread& thread : clients)
        thread.join();
    const int asked = kClients * kRounds * static_cast<int>(ticker::currencies().size());
    EXPECT_EQ(served, asked);
    EXPECT_GE(hits, asked - static_cast<int>(ticker::currencies().size()));
    const auto counts = counting.counts();
    EXPECT_EQ(counts.size(), ticker::currencies().size());
    for (const auto& [code, count] : counts)
        EXPECT_EQ(count, 1) << code << ": " << asked << " requests through the cache";

    // Past max-age the cache asks again with the ETag it holds; the figures are the
    // fixtures' still, so the service says 304 and the cache serves what it has.
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    std::string cacheStatus = "HIT";
    httplib::Response again;
    while (cacheStatus == "HIT" && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(100ms); // the cache's clock: nothing to wait on
        const auto reply = client.Get(tickerPath("USD"));
        ASSERT_TRUE(reply);
        again = *reply;
        cacheStatus = again.get_header_value("X-Cache-Status");
    }
    EXPECT_EQ(cacheStatus, "REVALIDATED");
    EXPECT_EQ(again.get_header_value("X-Upstream-Status"), "304");
    EXPECT_EQ(again.status, 200);
    EXPECT_EQ(again.get_header_value("ETag"), tag);
    EXPECT_EQ(again.body, first->body);
    EXPECT_EQ(counting.counts()["USD"], 2);
    server->stop(1s);
}

} // namespace
