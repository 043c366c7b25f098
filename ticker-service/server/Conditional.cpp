/*
 * Decides whether a 200 reply may be answered 304 from the request's validators, and reads and
 * writes HTTP dates. When If-None-Match is present, it alone decides: its list is parsed strictly,
 * and any malformed entry makes it name nothing. Otherwise If-Modified-Since is compared, in whole
 * seconds, with the reply's Last-Modified.
 */
#include "Conditional.h"

#include <ctime>

namespace ticker {

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t';
}

} // namespace

bool noneMatchNames(std::string_view fieldValue, std::string_view etag) {
    // An etag shorter than two bytes cannot be a quoted tag, so nothing matches it.
    if (etag.size() < 2)
        return false;
    const std::string_view opaque = etag; // our tags are strong: the quoted text
    size_t at = 0;
    bool any = false;     // a tag came before
    bool matched = false; // the list names it, if the whole list parses
    while (at < fieldValue.size()) {
        const char c = fieldValue[at];
        if (isSpace(c) || c == ',') {
            ++at;
            continue;
        }
        if (c == '*') {
            // "*" stands alone: any current representation.
            for (size_t rest = at + 1; rest < fieldValue.size(); ++rest)
                if (!isSpace(fieldValue[rest]) && fieldValue[rest] != ',')
                    return false;
            // Valid only as the sole entry: a * after a tag, or followed by another entry, makes
            // the list unparsable.
            return !any;
        }
        // A weak prefix is skipped, so W/"x" matches our "x" under the weak comparison.
        if (fieldValue.substr(at, 2) == "W/")
            at += 2;
        if (at >= fieldValue.size() || fieldValue[at] != '"')
            return false;
        const size_t close = fieldValue.find('"', at + 1);
        if (close == std::string_view::npos)
            return false;
        const std::string_view tag = fieldValue.substr(at, close + 1 - at);
        for (const char inside : tag.substr(1, tag.size() - 2)) {
            const auto u = static_cast<unsigned char>(inside);
            if (u < 0x21 || u == 0x7f) // etagc: no controls, no spaces
                return false;
        }
        matched = matched || tag == opaque;
        any = true;
        at = close + 1;
        while (at < fieldValue.size() && isSpace(fieldValue[at]))
            ++at;
        // After a tag, only whitespace and then a comma or the end may follow. Anything else voids
        // the list, even if an earlier tag matched.
        if (at < fieldValue.size() && fieldValue[at] != ',')
            return false;
    }
    return matched;
}

bool notModified(const Reply& reply, const Preconditions& preconditions) {
    if (reply.status != 200)
        return false;
    if (preconditions.ifNoneMatch)
        return !reply.etag.empty() && noneMatchNames(*preconditions.ifNoneMatch, reply.etag);
    if (!preconditions.ifModifiedSince || !reply.lastModified)
        return false;
    const std::optional<int64_t> since = parseHttpDate(*preconditions.ifModifiedSince);
    // Truncated to seconds like the header's date: a Last-Modified of 1700000000.7 s gives
    // 1700000000, so an If-Modified-Since naming that same second yields 304.
    const int64_t modified = *reply.lastModified / kMicrosPerSecond;
    return since && *since >= modified;
}

std::optional<int64_t> parseHttpDate(std::string_view text) {
    // IMF-fixdate, the obsolete RFC 850 form and asctime's, as HTTP/1.1 asks a recipient to
    // accept (RFC 9110, section 5.6.7).
    static constexpr const char* kForms[] = {
        "%a, %d %b %Y %H:%M:%S GMT",
        "%A, %d-%b-%y %H:%M:%S GMT",
        "%a %b %e %H:%M:%S %Y",
    };
    const std::string value(text);
    for (const char* form : kForms) {
        std::tm utc{};
        const char* end = strptime(value.c_str(), form, &utc);
        // A form must consume the whole value; trailing text sends the attempt on to the next
        // form.
        if (!end || *end != '\0')
            continue;
        return static_cast<int64_t>(timegm(&utc));
    }
    return std::nullopt;
}

std::string httpDate(int64_t unixSeconds) {
    const auto moment = static_cast<time_t>(unixSeconds);
    std::tm utc{};
    gmtime_r(&moment, &utc);
    char text[64];
    const size_t length = std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &utc);
    return {text, length};
}

} // namespace ticker
