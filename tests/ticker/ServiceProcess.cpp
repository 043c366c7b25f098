/*
 * Runs the ticker service binary as a child process for tests. ServiceHome makes a temporary tree
 * of user folders and removes it on destruction. ServiceProcess builds the child's environment
 * from this process's own with those folders put in, can hand over a listening socket as
 * descriptor 3 in systemd's way, then forks and execs, keeping the read ends of pipes for stdout
 * and stderr. readLine buffers stdout in m_pending and hands it out a line at a time, and
 * waitForPort reads the port from the first line. The destructor kills and reaps a child that is
 * still running, then closes both pipes.
 */
#include "ServiceProcess.h"

#include "../support/ChildExit.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>

extern char** environ;

namespace tickertest {

ServiceHome::ServiceHome() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "marrowfin-svc-XXXXXX").string();
    // If mkdtemp fails, m_path stays empty, so no folders are made and the destructor removes
    // nothing.
    if (mkdtemp(pattern.data()) == nullptr)
        return;
    m_path = pattern;
    std::filesystem::create_directories(configHome());
    std::filesystem::create_directories(stateHome());
    // mkdir, not create_directories, so the runtime folder is made with mode 0700 (less the
    // umask).
    mkdir(runtimeDir().c_str(), 0700);
}

ServiceHome::~ServiceHome() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    if (!m_path.empty())
        std::filesystem::remove_all(m_path, ignored);
}

void ServiceHome::writeConfig(std::string_view text) const {
    std::filesystem::create_directories(std::filesystem::path(configFile()).parent_path());
    // trunc replaces any config written earlier; the temporary stream flushes and closes at the
    // end of the statement.
    std::ofstream(configFile(), std::ios::binary | std::ios::trunc) << text;
}

namespace {

// Writes `value` in decimal over the end of `text` (its last 20 characters are room for it),
// with nothing but what a child between fork and exec may call.
void writePidInto(std::string& text, pid_t value) {
    // Digits are collected least significant first, then copied back in reverse. For example, 4711
    // gathers "1174" and is written as "4711" starting 20 characters from the end. The NUL after
    // the digits ends the C string there, so the child never sees the spaces left over.
    char digits[24];
    size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    // Start of the 20 spaces after "LISTEN_PID="; a pid_t has at most 10 decimal digits, so the
    // digits and the NUL always fit inside that room.
    size_t at = text.size() - 20;
    while (count > 0)
        text[at++] = digits[--count];
    text[at] = '\0';
}

} // namespace

ServiceProcess::ServiceProcess(std::vector<std::string> args, const ServiceStart& start) {
    if (start.home) {
        m_home = start.home;
    } else {
        m_ownHome = std::make_unique<ServiceHome>();
        m_home = m_ownHome.get();
    }
    // The child's environment, made before fork: this one, with the user's folders and
    // systemd's variables replaced.
    std::map<std::string, std::string> variables;
    // Each entry is split at its first '='; an entry without one is dropped. Because the map is
    // keyed by name, later settings replace inherited ones and the output comes out sorted by
    // name.
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const size_t equals = text.find('=');
        if (equals != std::string::npos)
            variables[text.substr(0, equals)] = text.substr(equals + 1);
    }
    // Inherited socket-activation and notify variables are removed, so the child sees only the
    // ones this object sets below.
    for (const char* name : {"LISTEN_FDS", "LISTEN_PID", "LISTEN_FDNAMES", "NOTIFY_SOCKET"})
        variables.erase(name);
    variables["HOME"] = m_home->path();
    variables["XDG_CONFIG_HOME"] = m_home->configHome();
    variables["XDG_RUNTIME_DIR"] = m_home->runtimeDir();
    variables["XDG_STATE_HOME"] = m_home->stateHome();
    if (!start.notifySocket.empty())
        variables["NOTIFY_SOCKET"] = start.notifySocket;
    std::vector<std::string> environment;
    for (const auto& [name, value] : variables)
        environment.push_back(name + "=" + value);
    // The LISTEN_ variables are appended after the map's entries so that LISTEN_PID is
    // environment.back(), which is where the child looks for it.
    const bool handing = start.listenFd >= 0;
    if (handing) {
        environment.push_back("LISTEN_FDS=1");
        // The room is reserved before fork because the child only overwrites existing bytes
        // between fork and exec and allocates nothing.
        environment.push_back("LISTEN_PID=" + std::string(20, ' ')); // filled in by the child
    }
    // envp points into environment's strings, so environment must not change from here on. In the
    // child, the LISTEN_PID pointer still reaches the buffer that writePidInto edits in place.
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    int out[2];
    int err[2];
    // O_CLOEXEC keeps the original pipe ends from reaching the exec'd program. On failure, m_pid
    // and both descriptors stay -1, so signal and the destructor do nothing.
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
        return;
    // argv[0] is the service's path, taken from TICKER_SERVICE_PATH.
    args.insert(args.begin(), TICKER_SERVICE_PATH);
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    m_pid = fork();
    if (m_pid == 0) {
        // dup2 clears close-on-exec on the copy, so the pipes survive exec as stdout and stderr
        // while the O_CLOEXEC originals close.
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        if (handing) {
            // Descriptor 3, open across exec; LISTEN_PID names this very process.
            if (start.listenFd == 3)
                fcntl(3, F_SETFD, 0);
            else
                dup2(start.listenFd, 3);
            // getpid in the child is the pid that execve keeps, so LISTEN_PID matches the
            // service's own pid.
            writePidInto(environment.back(), getpid());
        }
        execve(argv[0], argv.data(), envp.data());
        // _exit skips the atexit handlers and stdio buffers copied from the parent; 127 is the
        // shell's status for a command that could not run.
        _exit(127);
    }
    // The parent closes its write ends so that reads reach end of file once the child's copies
    // close.
    close(out[1]);
    close(err[1]);
    m_stdout = out[0];
    m_stderr = err[0];
}

ServiceProcess::~ServiceProcess() {
    if (m_pid > 0) {
        // SIGKILL and then waitpid, so the child is reaped before its pipes are closed.
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    if (m_stdout >= 0)
        close(m_stdout);
    if (m_stderr >= 0)
        close(m_stderr);
}

std::string ServiceProcess::readLine(std::chrono::milliseconds deadline) {
    // The deadline covers the whole call, not each read; the time left is worked out again on each
    // pass, so 400 ms remain after 9.6 s of a 10 s deadline.
    const auto end = std::chrono::steady_clock::now() + deadline;
    // A line already buffered by an earlier call comes back without polling.
    while (m_pending.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        pollfd fd{m_stdout, POLLIN, 0};
        // A timeout, a poll error or no time left gives an empty string; bytes already read stay
        // in m_pending for the next call.
        if (left.count() <= 0 || poll(&fd, 1, static_cast<int>(left.count())) <= 0)
            return {};
        char buffer[256];
        const ssize_t n = read(m_stdout, buffer, sizeof buffer);
        // End of file (0) or a read error returns empty; a partial line without a newline stays
        // pending.
        if (n <= 0)
            return {};
        m_pending.append(buffer, static_cast<size_t>(n));
    }
    const size_t newline = m_pending.find('\n');
    std::string line = m_pending.substr(0, newline);
    // The newline is erased too, so the next line starts clean.
    m_pending.erase(0, newline + 1);
    return line;
}

int ServiceProcess::waitForPort() {
    std::smatch match;
    const std::string line = readLine();
    if (!std::regex_match(line, match, std::regex(R"(listening on http://127\.0\.0\.1:(\d+)/)")))
        return 0;
    return std::stoi(match[1]);
}

void ServiceProcess::signal(int number) {
    if (m_pid > 0)
        kill(m_pid, number);
}

std::optional<int> ServiceProcess::waitForExit(std::chrono::milliseconds deadline) {
    return waitForChildExit(m_pid, deadline);
}

std::string ServiceProcess::readStderr() {
    std::string text;
    char buffer[1024];
    ssize_t n;
    // These are blocking reads, which go on until read returns 0 at end of file or -1 on error.
    while ((n = read(m_stderr, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(n));
    return text;
}

} // namespace tickertest
