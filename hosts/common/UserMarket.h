#pragma once

#include <string>
#include <vector>

namespace CLI {
class App;
class Option;
} // namespace CLI

// Where a host of the widget sends the widget's market-data host: where --connect-to says,
// else the user's market, a ticker service on a Unix socket that the host starts itself when
// nothing answers there.
struct MarketOptions {
    std::vector<std::string> connectTo; // curl's H1:P1:H2:P2 entries
    std::string socket;                 // empty: the user's market socket
    bool noAutostart = false;
};

// --connect-to, --market-socket and --no-autostart, with help that says where the market
// comes from.
void addMarketOptions(CLI::App& app, MarketOptions& options);

namespace UserMarket {

// The socket the options name: --market-socket, else the user's market socket.
std::string socketPath(const MarketOptions& options);

// Points the process's URL loading where the options say. Without --connect-to: checks the
// socket's folder, and when nothing answers on the socket starts the service (unless
// --no-autostart) and waits until it answers, 5 s at most. Answers false with one line when
// the host cannot go on (the socket's folder or file is unfit); a service that does not answer
// in time is `warning` (one line), and the host goes on: the widget's requests fail and its log
// says why.
bool connect(const MarketOptions& options, std::string* error, std::string* warning);

// For a host that keeps running: when nothing answers on the user's market socket (the
// service was stopped or killed), starts a new service without waiting for it, so that a
// later request finds it. Does nothing with --connect-to or --no-autostart, or while a
// service it started is still coming up.
void restartIfGone(const MarketOptions& options);

} // namespace UserMarket
