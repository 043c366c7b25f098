#include "UserMarket.h"

#include "ConnectToOption.h"
#include "UserPaths.h"

#include <Foundation/NSURLConnection+Host.h>

#include <CLI/CLI.hpp>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>

namespace {

using Clock = std::chrono::steady_clock;

// How long a host waits for a service it started to answer.
constexpr auto kStartDeadline = std::chrono::seconds(5);
// Between two tries while waiting: the socket's file appears at bind, a moment before the
// service listens, so a try right after the file appeared may still be refused.
constexpr int kRetryMilliseconds = 20;

// The path, or why it cannot be used as the market's socket.
std::string socketProblem(const std::string& path) {
    if (path.size() >= sizeof(sockaddr_un{}.sun_path))
        return "the socket path " + path + " is too long (" +
               std::to_string(sizeof(sockaddr_un{}.sun_path) - 1) + " bytes at most)";
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && !S_ISSOCK(info.st_mode))
        return path + " is not a socket";
    return {};
}

bool answers(const std::string& path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".")
           : slash == 0               ? std::string("/")
                                      : path.substr(0, slash);
}

std::string serviceProgram() {
    char self[4096];
    ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return "marrowfin-ticker-service";
    self[n] = '\0';
    return folderOf(self) + "/marrowfin-ticker-service";
}

std::string marketLog() {
    return UserPaths::stateFolder() + "/market.log";
}

void makeFolders(const std::string& folder) {
    for (std::size_t at = folder.find('/', 1); at != std::string::npos;
         at = folder.find('/', at + 1))
        ::mkdir(folder.substr(0, at).c_str(), 0700);
    ::mkdir(folder.c_str(), 0700);
}

// A service a host started, while it comes up. `alive` is the read end of a pipe whose write
// end only the service holds: it reads end-of-file once the service has exited.
struct Started {
    int alive = -1;
    Clock::time_point at;
};

// Starts `marrowfin ticker-service --on-demand --listen unix:PATH` detached: in a session of its
// own, a grandchild of this process (so never its zombie), with stdout and stderr appended
// to the market's log.
Started startService(const std::string& socket) {
    const std::string program = serviceProgram();
    const std::string listen = "unix:" + socket;
    const std::string log = marketLog();
    makeFolders(folderOf(log));
    const char* argv[] = {"marrowfin-ticker-service", "--on-demand", "--listen", listen.c_str(),
                          nullptr};
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return {};
    pid_t child = ::fork();
    if (child == 0) {
        // Only async-signal-safe calls from here: the host may have threads.
        if (::fork() != 0)
            ::_exit(0);
        ::setsid();
        int in = ::open("/dev/null", O_RDONLY);
        int out = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0600);
        if (in >= 0)
            ::dup2(in, 0);
        if (out >= 0) {
            ::dup2(out, 1);
            ::dup2(out, 2);
        }
        // The service keeps the pipe's end open for its life (fd 3, without O_CLOEXEC), and
        // nothing else of this process: a descriptor the host inherited (its reader's pipe,
        // a test runner's log) must not stay open for as long as the service runs.
        if (pipeFds[1] == 3)
            ::fcntl(3, F_SETFD, 0);
        else
            ::dup2(pipeFds[1], 3);
        ::close_range(4, ~0U, 0);
        ::execv(program.c_str(), const_cast<char* const*>(argv));
        const char* why = std::strerror(errno);
        (void)!::write(2, "marrowfin: cannot start the market service: ", 44);
        (void)!::write(2, why, std::strlen(why));
        (void)!::write(2, "\n", 1);
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    if (child < 0) {
        ::close(pipeFds[0]);
        return {};
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return {pipeFds[0], Clock::now()};
}

bool hasExited(int alive) {
    pollfd check{alive, POLLIN, 0};
    return ::poll(&check, 1, 0) > 0;
}

// The market log's last line, to say why a service stopped.
std::string lastLogLine() {
    std::ifstream in(marketLog(), std::ios::binary);
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    const std::streamoff from = size > 4096 ? size - 4096 : 0;
    in.seekg(from);
    std::string tail(static_cast<std::size_t>(size - from), '\0');
    in.read(tail.data(), static_cast<std::streamsize>(tail.size()));
    while (!tail.empty() && (tail.back() == '\n' || tail.back() == '\r'))
        tail.pop_back();
    std::string line =
        tail.substr(tail.rfind('\n') == std::string::npos ? 0 : tail.rfind('\n') + 1);
    for (char& c : line) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = ' ';
    }
    return line.size() > 300 ? line.substr(0, 300) + "..." : line;
}

// Waits until the socket answers, the service has exited, or the start's deadline.
bool waitUntilAnswering(const std::string& socket, const Started& started) {
    int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (watch >= 0 &&
        ::inotify_add_watch(watch, folderOf(socket).c_str(), IN_CREATE | IN_MOVED_TO) < 0) {
        ::close(watch);
        watch = -1;
    }
    bool answered = false;
    while (!(answered = answers(socket))) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            started.at + kStartDeadline - Clock::now());
        if (left.count() <= 0 || hasExited(started.alive))
            break;
        pollfd fds[2] = {{started.alive, POLLIN, 0}, {watch, POLLIN, 0}};
        ::poll(fds, watch >= 0 ? 2 : 1,
               static_cast<int>(std::min<long long>(left.count(), kRetryMilliseconds)));
        if (watch >= 0 && (fds[1].revents & POLLIN)) {
            char events[4096];
            while (::read(watch, events, sizeof events) > 0) {
            }
        }
    }
    if (watch >= 0)
        ::close(watch);
    // A service that exited because another one took the socket first is no failure.
    return answered || answers(socket);
}

// The lock beside the socket that hosts starting at the same moment take in turn, so that
// one of them starts the service and the others find it answering. Waits for it until
// `deadline` at most (a host that holds it is starting a service, for 5 s at most); -1 when
// it is not taken. Closing it lets go.
int lockBeside(const std::string& socket, Clock::time_point deadline) {
    int fd = ::open((socket + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || Clock::now() >= deadline) {
            ::close(fd);
            return -1;
        }
        ::poll(nullptr, 0, kRetryMilliseconds);
    }
    return fd;
}

// The last service restartIfGone started, while it may still be coming up.
Started& restarted() {
    static Started started;
    return started;
}

} // namespace

void addMarketOptions(CLI::App& app, MarketOptions& options) {
    addConnectToOption(app, options.connectTo);
    app.add_option("--market-socket", options.socket,
                   "The user's market: a ticker service on this Unix socket, started on demand "
                   "when nothing answers there (default: " +
                       UserPaths::marketSocket() + "; the service's options in " +
                       UserPaths::configFolder() + "/ticker-service.conf, its log in " +
                       marketLog() + "). --connect-to sends the market elsewhere instead.")
        ->type_name("PATH");
    app.add_flag("--no-autostart", options.noAutostart,
                 "Never start the market service; use only one that answers already");
}

namespace UserMarket {

std::string socketPath(const MarketOptions& options) {
    return options.socket.empty() ? UserPaths::marketSocket() : options.socket;
}

bool connect(const MarketOptions& options, std::string* error, std::string* warning) {
    URLLoading::setConnectTo(options.connectTo);
    if (!options.connectTo.empty())
        return true;
    const std::string socket = socketPath(options);
    if (std::string problem = socketProblem(socket); !problem.empty()) {
        *error = problem;
        return false;
    }
    if (std::string problem = UserPaths::prepareSocketFolder(socket); !problem.empty()) {
        *error = problem;
        return false;
    }
    URLLoading::setUnixSocket(socket);
    if (answers(socket) || options.noAutostart)
        return true;

    // Without the lock after a start's time, a host that holds it is stuck: go on without it.
    int lock = lockBeside(socket, Clock::now() + kStartDeadline + std::chrono::seconds(1));
    bool answered = answers(socket); // another host may have started it meanwhile
    if (!answered) {
        Started started = startService(socket);
        if (started.alive < 0) {
            *warning = "cannot start the market service: " + std::string(std::strerror(errno));
        } else {
            answered = waitUntilAnswering(socket, started);
            if (!answered && hasExited(started.alive))
                *warning = "the market service stopped: " + lastLogLine() +
                           " (its log: " + marketLog() + ")";
            else if (!answered)
                *warning = "the market at " + socket +
                           " did not answer within 5 s (its log: " + marketLog() + ")";
            ::close(started.alive);
        }
    }
    if (lock >= 0)
        ::close(lock);
    return true;
}

void restartIfGone(const MarketOptions& options) {
    if (!options.connectTo.empty() || options.noAutostart)
        return;
    const std::string socket = socketPath(options);
    Started& last = restarted();
    if (last.alive >= 0) {
        if (!hasExited(last.alive) && Clock::now() - last.at < kStartDeadline)
            return; // still coming up
        ::close(last.alive);
        last = {};
    }
    if (!socketProblem(socket).empty() || answers(socket))
        return;
    int lock = lockBeside(socket, Clock::now());
    if (lock < 0)
        return; // another host is starting it
    if (!answers(socket))
        last = startService(socket);
    ::close(lock);
}

} // namespace UserMarket
