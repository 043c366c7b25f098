#pragma once

#include <string>

// Where a user's marrowfin keeps what is not on the device: the market's socket, its log and
// its configuration. Each answers from the environment as the XDG base directories define it.
namespace UserPaths {

// The user's market socket: $XDG_RUNTIME_DIR/marrowfin/market.sock, else (no runtime folder)
// /tmp/marrowfin-UID/market.sock.
std::string marketSocket();

// Makes sure the folder that holds `socketPath` is fit for a socket only its user may reach:
// made (mode 0700) when missing, and refused when another user owns it or group or others
// may write to it (the folder under /tmp must be exactly 0700). Empty when it is fit, else
// what is wrong, in one line naming the folder.
std::string prepareSocketFolder(const std::string& socketPath);

// ${XDG_STATE_HOME:-~/.local/state}/marrowfin: the market's log, the price history.
std::string stateFolder();

// ${XDG_CONFIG_HOME:-~/.config}/marrowfin: ticker-service.conf.
std::string configFolder();

} // namespace UserPaths
