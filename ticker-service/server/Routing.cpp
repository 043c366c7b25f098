#include "Routing.h"

#include <algorithm>
#include <optional>
#include <string>

namespace ticker {

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool isUnreserved(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// The path with its %XX escapes of unreserved characters decoded (they mean the same
// either way); every other escape ("%2F" above all, which is not a "/") is kept as it is, so
// it matches no route. None when an escape is broken.
std::optional<std::string> decodePath(std::string_view path) {
    std::string decoded;
    decoded.reserve(path.size());
    for (size_t i = 0; i < path.size(); ++i) {
        if (path[i] != '%') {
            decoded += path[i];
            continue;
        }
        if (i + 2 >= path.size() || hexDigit(path[i + 1]) < 0 || hexDigit(path[i + 2]) < 0)
            return std::nullopt;
        const auto c = static_cast<char>(hexDigit(path[i + 1]) * 16 + hexDigit(path[i + 2]));
        if (isUnreserved(c))
            decoded += c;
        else
            decoded.append(path.substr(i, 3));
        i += 2;
    }
    return decoded;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] + 32) : text[i];
        if (c != prefix[i])
            return false;
    }
    return true;
}

// The path of a request target: what lies between the authority of an absolute-form
// target (if any) and the query.
std::string_view targetPath(std::string_view target) {
    for (const std::string_view scheme : {"http://", "https://"}) {
        if (startsWithNoCase(target, scheme)) {
            target.remove_prefix(scheme.size());
            const size_t end = target.find_first_of("/?");
            // "http://host" and "http://host?q" name the root.
            if (end == std::string_view::npos || target[end] == '?')
                return "/";
            target.remove_prefix(end);
            break;
        }
    }
    return target.substr(0, target.find('?'));
}

// The currency of a path /api/2/BTC<CODE><suffix>, or null for any other path.
const Currency* currencyOf(std::string_view path, std::string_view suffix) {
    constexpr std::string_view prefix = "/api/2/BTC";
    if (path.size() != prefix.size() + 3 + suffix.size() || !path.starts_with(prefix) ||
        !path.ends_with(suffix))
        return nullptr;
    return findCurrency(path.substr(prefix.size(), 3));
}

// The query of a request target; none when it has no '?'.
std::optional<std::string_view> targetQuery(std::string_view target) {
    const size_t mark = target.find('?');
    if (mark == std::string_view::npos)
        return std::nullopt;
    return target.substr(mark + 1);
}

// The hours a history query asks for: none or empty gives the default, "hours=H" with H a
// whole number in range gives H; anything else (another parameter, a second "hours", a sign,
// an escape, junk after the number) is refused with 0.
int hoursOf(std::optional<std::string_view> query) {
    if (!query || query->empty())
        return Route::kDefaultHours;
    constexpr std::string_view name = "hours=";
    if (!query->starts_with(name))
        return 0;
    const std::string_view digits = query->substr(name.size());
    if (digits.empty() || digits.size() > 3)
        return 0;
    int hours = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return 0;
        hours = hours * 10 + (c - '0');
    }
    return hours >= 1 && hours <= Route::kMaxHours ? hours : 0;
}

bool isHostCharacter(char c) {
    // RFC 3986's reg-name, IP literal and port: unreserved, sub-delims, '%', ':', '[', ']'.
    return isUnreserved(c) || std::string_view("!$&'()*+,;=%:[]").find(c) != std::string_view::npos;
}

} // namespace

bool validHostFields(unsigned version, std::span<const std::string_view> hosts) {
    if (hosts.size() > 1)
        return false;
    if (hosts.empty())
        return version < 11;
    return std::all_of(hosts[0].begin(), hosts[0].end(), isHostCharacter);
}

Route route(std::string_view method, std::string_view target) {
    Route found;
    found.head = method == "HEAD";
    const std::optional<std::string> path = decodePath(targetPath(target));
    if (!path)
        return found;
    if ((found.currency = currencyOf(*path, "/money/ticker"))) {
        found.kind = Route::Ticker;
    } else if ((found.currency = currencyOf(*path, "/money/history"))) {
        found.kind = Route::History;
        found.hours = hoursOf(targetQuery(target));
        if (found.hours == 0 && (method == "GET" || found.head))
            found.kind = Route::BadRequest;
    } else if (*path == "/status") {
        found.kind = Route::Status;
    } else {
        return found;
    }
    if (method != "GET" && !found.head)
        found.kind = Route::MethodNotAllowed;
    return found;
}

} // namespace ticker
