#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tickertest {

// The path of a currency's ticker.
inline std::string tickerPath(std::string_view code) {
    return "/api/2/BTC" + std::string(code) + "/money/ticker";
}

// A user's folders for one service child, under a fresh temporary folder removed with the
// object: HOME, XDG_CONFIG_HOME, XDG_RUNTIME_DIR (mode 0700) and XDG_STATE_HOME. The service
// never sees the real user's.
class ServiceHome {
public:
    ServiceHome();
    ~ServiceHome();
    ServiceHome(const ServiceHome&) = delete;
    ServiceHome& operator=(const ServiceHome&) = delete;

    const std::string& path() const { return m_path; }
    std::string configHome() const { return m_path + "/config"; }
    std::string runtimeDir() const { return m_path + "/run"; }
    std::string stateHome() const { return m_path + "/state"; }
    // Where the service looks for its config file, and the user's market socket.
    std::string configFile() const { return configHome() + "/marrowfin/ticker-service.conf"; }
    std::string marketSocket() const { return runtimeDir() + "/marrowfin/market.sock"; }
    void writeConfig(std::string_view text) const;

private:
    std::string m_path;
};

// How a service child starts, besides its arguments.
struct ServiceStart {
    // Its folders; null: a ServiceHome of the process object's own.
    const ServiceHome* home = nullptr;
    // A listening socket handed over as systemd does: as descriptor 3, with LISTEN_FDS=1 and
    // LISTEN_PID the child's own pid.
    int listenFd = -1;
    // NOTIFY_SOCKET, where systemd would hear the child's state; unset when empty.
    std::string notifySocket;
};

// The real ticker service, run as a child process with the given arguments. Its stdout and
// stderr come back through pipes; the child is killed when the object goes, if still alive.
class ServiceProcess {
public:
    explicit ServiceProcess(std::vector<std::string> args, const ServiceStart& start = {});
    ServiceProcess(std::vector<std::string> args, const ServiceHome& home)
        : ServiceProcess(std::move(args), ServiceStart{&home, -1, {}}) {}
    ~ServiceProcess();
    ServiceProcess(const ServiceProcess&) = delete;
    ServiceProcess& operator=(const ServiceProcess&) = delete;

    pid_t pid() const { return m_pid; }
    const ServiceHome& home() const { return *m_home; }

    // The first stdout line, without its newline; empty when none came before the deadline.
    std::string readLine(std::chrono::milliseconds deadline = std::chrono::seconds(10));
    // The port of "listening on http://127.0.0.1:PORT/", or 0.
    int waitForPort();

    void signal(int number);
    // The exit status, or none when the child had not exited by the deadline (or was
    // killed by a signal).
    std::optional<int> waitForExit(std::chrono::milliseconds deadline = std::chrono::seconds(10));
    // All of stderr, once the child has exited.
    std::string readStderr();

private:
    std::unique_ptr<ServiceHome> m_ownHome;
    const ServiceHome* m_home = nullptr;
    pid_t m_pid = -1;
    int m_stdout = -1;
    int m_stderr = -1;
    std::string m_pending;
};

} // namespace tickertest
