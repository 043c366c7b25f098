// marrowfin ticker-service [--bind ADDR] [--port N] [--listen unix:PATH] [--seed N]
//                          [--market simulated|live] [--upstream NAME=URL]... [--fresh S]
//                          [--stale S] [--exit-idle S] [--on-demand] [--config FILE]
//                          [--history FILE|none] [limits]
//
// Serves the ticker replies of all sixteen currencies, from a simulated market or from
// today's exchanges, until SIGINT or SIGTERM (or, with --exit-idle, until nobody has used it
// for a while). Prints "listening on http://ADDR:PORT/" or "listening on unix:PATH" for each
// socket once it accepts connections. Sockets handed over by systemd (LISTEN_FDS) take the
// place of --listen; systemd hears READY=1 once they are served.

#include "CommandLine.h"
#include "HttpServer.h"
#include "LiveService.h"
#include "LogLine.h"
#include "MoneyFormat.h"
#include "PriceHistory.h"
#include "SimulatedMarket.h"
#include "SocketPath.h"
#include "UserPaths.h"

#include <CLI/CLI.hpp>
#include <systemd/sd-daemon.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

namespace {

constexpr const char* kName = "marrowfin ticker-service";
// A stop lets the replies on their way finish for at most this long.
constexpr auto kStopGrace = std::chrono::milliseconds(1500);
// File descriptors kept for what is not a client connection (refusals included).
constexpr rlim_t kSpareDescriptors = 512;
constexpr unsigned kMaxThreads = 4;
constexpr size_t kMaxConnectionsCap = 1'000'000;

// Seconds, as the command line gives them, of a duration the service's structs keep.
double secondsOf(ticker::Micros micros) {
    return static_cast<double>(micros) / static_cast<double>(ticker::kMicrosPerSecond);
}
double secondsOf(std::chrono::milliseconds duration) {
    return std::chrono::duration<double>(duration).count();
}

// Each default is the one the struct that takes the setting keeps (ServerLimits,
// LiveOptions), so the command line and the code never disagree.
struct Options {
    std::string bind = "127.0.0.1";
    int port = 0;
    std::string listen; // unix:PATH
    std::optional<uint64_t> seed;
    std::string market = "simulated";
    std::vector<std::string> upstreams; // NAME=URL
    double fresh = secondsOf(ticker::LiveOptions{}.fresh);
    double stale = secondsOf(ticker::LiveOptions{}.stale);
    ticker::ServerLimits limits;
    double headTimeout = secondsOf(ticker::ServerLimits{}.headTimeout);
    double idleTimeout = secondsOf(ticker::ServerLimits{}.idleTimeout);
    double exitIdle = 0;
    bool onDemand = false;
    bool tcpAsked = false; // --bind or --port given
    std::string history;   // empty: the default file; "none": no history
};

// What --on-demand sets when neither the config file nor the command line does.
constexpr const char* kOnDemandMarket = "live";
constexpr double kOnDemandExitIdle = 600;

std::chrono::milliseconds milliseconds(double seconds) {
    return std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000));
}

std::string configFile() {
    return UserPaths::configFolder() + "/ticker-service.conf";
}

// Every option but --config.
void addOptions(CLI::App& app, Options& options) {
    app.add_option("--bind", options.bind, "address to listen on")->capture_default_str();
    app.add_option("--port", options.port, "port to listen on; 0 picks a free one")
        ->check(CLI::Range(0, 65535))
        ->capture_default_str();
    app.add_option("--listen", options.listen,
                   "unix:PATH: listen on a Unix socket too (alone when neither --bind nor "
                   "--port is given); its folder is made if missing")
        ->check([](const std::string& value) -> std::string {
            if (!value.starts_with("unix:") || value.size() == 5)
                return "expected unix:PATH";
            return {};
        });
    app.add_option("--seed", options.seed, "seed of the market; from the clock when absent");
    app.add_option("--market", options.market,
                   "where the replies come from: a simulated market, or today's exchanges")
        ->check(CLI::IsMember({"simulated", "live"}))
        ->capture_default_str();
    app.add_option("--upstream", options.upstreams,
                   "NAME=URL: the base URL of a live source (kraken, bitstamp, ecb, cbr)")
        ->check([](const std::string& value) -> std::string {
            const size_t equals = value.find('=');
            if (equals == std::string::npos ||
                !ticker::liveDefaultBases().contains(value.substr(0, equals)))
                return "expected NAME=URL with NAME one of kraken, bitstamp, ecb, cbr";
            const std::string url = value.substr(equals + 1);
            if (!url.starts_with("http://") && !url.starts_with("https://"))
                return "the URL of " + value.substr(0, equals) + " must be http:// or https://";
            return {};
        });
    app.add_option("--fresh", options.fresh,
                   "seconds between two requests to one exchange, at least (live market)")
        ->check(CLI::Range(1.0, 86400.0))
        ->capture_default_str();
    app.add_option("--stale", options.stale,
                   "seconds a ticker may be served after it was fetched (live market)")
        ->check(CLI::Range(1.0, 86400.0))
        ->capture_default_str();
    app.add_option("--max-connections", options.limits.maxConnections,
                   "open connections at most (and as the open-file limit allows); past it, "
                   "503")
        ->check(CLI::Range(size_t{1}, kMaxConnectionsCap))
        ->capture_default_str();
    app.add_option("--max-per-address", options.limits.maxPerAddress,
                   "open connections from one client address at most; past it, 503 (clients "
                   "on a Unix socket count only toward --max-connections)")
        ->check(CLI::Range(size_t{1}, kMaxConnectionsCap))
        ->capture_default_str();
    app.add_option("--head-timeout", options.headTimeout,
                   "seconds a client has to send a whole request head")
        ->check(CLI::Range(0.001, 3600.0))
        ->capture_default_str();
    app.add_option("--idle-timeout", options.idleTimeout,
                   "seconds a keep-alive connection may wait for its next request")
        ->check(CLI::Range(0.001, 3600.0))
        ->capture_default_str();
    app.add_option("--exit-idle", options.exitIdle,
                   "exit after this many seconds with no connection open; 0: never")
        ->check(CLI::Range(0.0, 1e9))
        ->capture_default_str();
    app.add_option("--history", options.history,
                   "FILE: where each currency's price history is kept (31 days, a price a "
                   "minute); \"none\" keeps none [default: " +
                       UserPaths::stateFolder() + "/history.sqlite]");
    app.add_flag("--on-demand", options.onDemand,
                 "run as a service a host starts: --market live, --listen unix:" +
                     UserPaths::marketSocket() +
                     ", --exit-idle 600, unless the config file or the command line says "
                     "otherwise");
}

// CLI11's own reading of the config file, each key checked on its own first, so that an
// unknown key or a bad value is reported naming the file and the key rather than as though
// the command line had it wrong.
class CheckedConfig : public CLI::ConfigTOML {
public:
    explicit CheckedConfig(const CLI::Option*& fileOption) : m_fileOption(fileOption) {}

    std::vector<CLI::ConfigItem> from_config(std::istream& input) const override {
        std::vector<CLI::ConfigItem> items = ConfigBase::from_config(input);
        const std::string file = m_fileOption && m_fileOption->count() > 0
                                     ? m_fileOption->as<std::string>()
                                     : configFile();
        for (const CLI::ConfigItem& item : items) {
            Options scratch;
            CLI::App app;
            addOptions(app, scratch);
            const std::string key = item.fullname();
            if (!item.parents.empty()) // this program has no sections
                throw CLI::ConfigError(file + ": unknown section [" + item.parents.front() + "]");
            if (!app.get_option_no_throw("--" + item.name))
                throw CLI::ConfigError(file + ": unknown key '" + key + "'");
            std::vector<std::string> args;
            for (const std::string& value : item.inputs)
                args.push_back("--" + item.name + "=" + value);
            std::reverse(args.begin(), args.end()); // parse() takes them last first
            try {
                app.parse(args);
            } catch (const CLI::ParseError& e) {
                std::string message = e.what();
                message.resize(std::min(message.find('\n'), message.size()));
                throw CLI::ConfigError(file + ": bad value for '" + key + "': " + message);
            }
        }
        return items;
    }

private:
    const CLI::Option*& m_fileOption;
};

// Fills `options`; gives an exit status when the program is done already (help, or a
// usage error reported in one line on stderr).
std::optional<int> parse(int argc, char** argv, Options& options) {
    CLI::App app{"Serve BTC ticker replies from a simulated market or from today's exchanges.",
                 kName};
    addOptions(app, options);
    const CLI::Option* fileOption = nullptr;
    app.config_formatter(std::make_shared<CheckedConfig>(fileOption));
    fileOption = app.set_config("--config", configFile(),
                                "read options from FILE (each long option by its name: "
                                "fresh = 30); without --config, from the default when that "
                                "file exists; the command line wins");
    app.allow_config_extras(CLI::config_extras_mode::error);
    if (const auto status = parseCommandLine(app, argc, argv))
        return status;

    if (options.onDemand) {
        if (app.get_option("--market")->count() == 0)
            options.market = kOnDemandMarket;
        if (app.get_option("--listen")->count() == 0)
            options.listen = "unix:" + UserPaths::marketSocket();
        if (app.get_option("--exit-idle")->count() == 0)
            options.exitIdle = kOnDemandExitIdle;
    }
    options.tcpAsked =
        app.get_option("--bind")->count() > 0 || app.get_option("--port")->count() > 0;

    if (options.stale < options.fresh) {
        // Figures would go stale between two fetches, and replies would fail in between.
        std::fprintf(stderr, "%s: --stale must be at least --fresh (see --help)\n", kName);
        return 2;
    }
    options.limits.headTimeout = milliseconds(options.headTimeout);
    options.limits.idleTimeout = milliseconds(options.idleTimeout);
    return std::nullopt;
}

// Raises the open-file limit as far as allowed, and keeps the connection cap within it, so
// that the cap, not the process running out of descriptors, is what a client meets.
void fitConnectionsToDescriptors(ticker::ServerLimits& limits) {
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) != 0)
        return;
    if (files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
        getrlimit(RLIMIT_NOFILE, &files);
    }
    if (files.rlim_cur == RLIM_INFINITY)
        return;
    const rlim_t usable = files.rlim_cur > 2 * kSpareDescriptors
                              ? files.rlim_cur - kSpareDescriptors
                              : files.rlim_cur / 2;
    limits.maxConnections = std::min<size_t>(limits.maxConnections, usable);
}

ticker::LiveOptions liveOptions(const Options& options) {
    constexpr auto kMicrosPerSecond = static_cast<double>(ticker::kMicrosPerSecond);
    ticker::LiveOptions live;
    for (const std::string& upstream : options.upstreams) {
        const size_t equals = upstream.find('=');
        live.bases[upstream.substr(0, equals)] = upstream.substr(equals + 1);
    }
    live.fresh = static_cast<ticker::Micros>(options.fresh * kMicrosPerSecond);
    live.stale = static_cast<ticker::Micros>(options.stale * kMicrosPerSecond);
    return live;
}

// The listening sockets systemd handed over; empty when it handed none. Null with a line
// on stderr when they cannot be served.
std::optional<std::vector<int>> activationSockets() {
    const int count = sd_listen_fds(1);
    if (count < 0) {
        std::fprintf(stderr, "%s: cannot take the sockets systemd handed over: %s\n", kName,
                     std::strerror(-count));
        return std::nullopt;
    }
    std::vector<int> fds;
    for (int i = 0; i < count; ++i)
        fds.push_back(SD_LISTEN_FDS_START + i);
    return fds;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (const auto status = parse(argc, argv, options))
        return *status;
    fitConnectionsToDescriptors(options.limits);

    const uint64_t seed = options.seed.value_or(
        static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()));

    std::string error;
    auto format = ticker::MoneyFormat::create(error);
    if (!format) {
        std::fprintf(stderr, "%s: %s\n", kName, error.c_str());
        return 1;
    }
    const auto handed = activationSockets();
    if (!handed)
        return 1;

    // SIGINT and SIGTERM are taken by sigwait below, never by a handler: block them before
    // any thread starts, so every thread inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    // Outlives the market that records into it.
    std::unique_ptr<ticker::PriceHistory> history;
    if (options.history != "none") {
        history = std::make_unique<ticker::PriceHistory>(
            options.history.empty() ? UserPaths::stateFolder() + "/history.sqlite"
                                    : options.history,
            [](const std::string& line) { ticker::logLine(line); });
    }

    std::optional<ticker::SimulatedMarket> simulated;
    std::optional<ticker::LiveService> live;
    ticker::ReplySource* market = nullptr;
    if (options.market == "live") {
        live.emplace(
            liveOptions(options), std::move(format),
            [](const std::string& line) { ticker::logLine(line); }, history.get());
        market = &live->source();
    } else {
        market = &simulated.emplace(seed, std::move(format), ticker::SimulatedMarket::Clock{},
                                    history.get());
    }

    auto server = ticker::HttpServer::create(*market, options.limits);
    // TCP when asked for, or when there is no other socket to serve.
    const bool tcp = options.tcpAsked || (options.listen.empty() && handed->empty());
    if (tcp && !server->listenTcp(options.bind, static_cast<uint16_t>(options.port), error)) {
        std::fprintf(stderr, "%s: cannot listen on %s port %d: %s\n", kName, options.bind.c_str(),
                     options.port, error.c_str());
        return 1;
    }
    // Sockets systemd listens on for us take the place of our own socket file.
    std::string socketPath;
    ticker::SocketFile socketFile;
    for (const int fd : *handed) {
        if (!server->adopt(fd, error)) {
            std::fprintf(stderr, "%s: cannot serve the socket systemd handed over: %s\n", kName,
                         error.c_str());
            return 1;
        }
    }
    if (handed->empty() && !options.listen.empty()) {
        socketPath = options.listen.substr(std::string_view("unix:").size());
        // The folder is made and checked first, so that it can be locked.
        if (error = UserPaths::prepareSocketFolder(socketPath); !error.empty()) {
            std::fprintf(stderr, "%s: %s\n", kName, error.c_str());
            return 1;
        }
        ticker::SocketFolderLock claiming(socketPath);
        if (error = ticker::claimSocketPath(socketPath); !error.empty()) {
            std::fprintf(stderr, "%s: %s\n", kName, error.c_str());
            return 1;
        }
        if (!server->listenUnix(socketPath, error)) {
            std::fprintf(stderr, "%s: cannot listen on unix:%s: %s\n", kName, socketPath.c_str(),
                         error.c_str());
            return 1;
        }
        socketFile = ticker::socketFileAt(socketPath);
    }

    if (options.exitIdle > 0) {
        server->exitWhenIdle(milliseconds(options.exitIdle), [seconds = options.exitIdle] {
            std::fprintf(stderr, "%s: no client for %g s: exiting\n", kName, seconds);
            // Ends as a stop asked for does.
            kill(getpid(), SIGTERM);
        });
    }
    // The sockets are ours: so is the history, unless another service holds its file.
    if (history)
        history->start();
    server->start(std::clamp(std::thread::hardware_concurrency(), 1u, kMaxThreads));

    // The sockets are listening: connections made from now on are accepted.
    for (const std::string& address : server->addresses())
        std::printf("listening on %s\n", address.c_str());
    std::fflush(stdout);
    sd_notify(0, "READY=1");

    int signal = 0;
    sigwait(&stopSignals, &signal);
    sd_notify(0, "STOPPING=1");
    server->stop(kStopGrace);
    if (!socketPath.empty())
        ticker::removeSocketFile(socketPath, socketFile);
    return 0;
}
