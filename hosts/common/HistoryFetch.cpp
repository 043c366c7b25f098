/*
 * Fetches and reads the market's 24-hour price history. addressFor turns a ticker address into the
 * matching history address, and parse reads a reply into ordered, positive points. A Fetcher hears
 * of each finished request through requestEnded and of panel openings through panelOpened, and
 * keeps at most one Loader in flight. When the load ends, finished checks the reply's currency
 * against the fetched address before handing it to `arrived`. A fetch wanted while another is
 * running starts when that one ends.
 */
#include "HistoryFetch.h"

#include <Foundation/NSArray.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSJSONSerialization.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSString.h>
#include <Foundation/NSURL.h>
#include <Foundation/NSURLConnection.h>
#include <Foundation/NSURLRequest.h>

#include <charconv>
#include <cmath>

namespace HistoryFetch {

namespace {

constexpr std::string_view kMarketHost = "market.marrowfin.invalid";
constexpr std::string_view kPathStart = "/api/2/BTC";
constexpr std::string_view kTickerEnd = "/money/ticker";
constexpr std::string_view kHistoryEnd = "/money/history";
constexpr std::string_view kHistoryQuery = "?hours=24";
// Seconds a history request may go without a byte before it fails.
constexpr double kTimeout = 20.0;

// The three capital letters of "/api/2/BTCEUR<end>", or nothing when `path` is not that.
std::optional<std::string> codeIn(std::string_view path, std::string_view end) {
    // The length check pins the code to exactly three characters between the fixed start and
    // `end`: "/api/2/BTCEUR/money/ticker" gives "EUR".
    if (path.size() != kPathStart.size() + 3 + end.size() || !path.starts_with(kPathStart) ||
        !path.ends_with(end))
        return std::nullopt;
    std::string code(path.substr(kPathStart.size(), 3));
    for (char c : code) {
        if (c < 'A' || c > 'Z')
            return std::nullopt;
    }
    return code;
}

bool isHistoryAddress(std::string_view url) {
    Ref<NSURL> address = NSURL::URLWithString(url);
    // Recognising the fetcher's own history requests lets requestEnded set them apart from the
    // widget's ticker replies.
    return address && address->host() == kMarketHost && codeIn(address->path(), kHistoryEnd);
}

// A price as the market writes it ("61003.70000"): digits, at most one point, nothing else.
std::optional<double> price(const NSString* text) {
    if (!text)
        return std::nullopt;
    const std::string& digits = text->UTF8String();
    // Text over 40 characters is refused before any parsing. The loop allows digits and one '.',
    // so signs, exponents and spaces never reach from_chars.
    if (digits.empty() || digits.size() > 40)
        return std::nullopt;
    bool point = false;
    for (char c : digits) {
        if (c == '.' && !point)
            point = true;
        else if (c < '0' || c > '9')
            return std::nullopt;
    }
    double value = 0;
    const char* end = digits.data() + digits.size();
    auto [at, error] = std::from_chars(digits.data(), end, value, std::chars_format::fixed);
    if (error != std::errc() || at != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Unix seconds: an integer JSON number (no fraction, no boolean), after 1970.
std::optional<int64_t> seconds(const NSNumber* number) {
    if (!number || number->kind() != NSNumber::Kind::Int)
        return std::nullopt;
    const int64_t value = number->longLongValue();
    // Zero and negative times are refused.
    return value > 0 ? std::optional(value) : std::nullopt;
}

} // namespace

std::optional<std::string> addressFor(std::string_view tickerURL) {
    Ref<NSURL> address = NSURL::URLWithString(tickerURL);
    if (!address || address->host() != kMarketHost)
        return std::nullopt;
    std::optional<std::string> code = codeIn(address->path(), kTickerEnd);
    if (!code)
        return std::nullopt;
    // The scheme is carried over from the ticker address; the host is the market host already
    // checked above.
    return address->scheme() + "://" + address->host() + std::string(kPathStart) + *code +
           std::string(kHistoryEnd) + std::string(kHistoryQuery);
}

std::optional<History> parse(std::string_view body, std::size_t* refused) {
    if (refused)
        *refused = 0;
    Ref<NSObject> value = NSJSONSerialization::JSONObjectWithBytes(body, 0);
    const auto* reply = NSCast<NSDictionary>(value.get());
    const auto* result = reply ? NSCast<NSString>(reply->objectForKey("result")) : nullptr;
    const auto* data = reply ? NSCast<NSDictionary>(reply->objectForKey("data")) : nullptr;
    // A reply that is not a dictionary with result "success" and a data dictionary is no history
    // at all. Bad points, by contrast, are only counted.
    if (!result || result->UTF8String() != "success" || !data)
        return std::nullopt;
    const auto* currency = NSCast<NSString>(data->objectForKey("currency"));
    const auto* points = NSCast<NSArray>(data->objectForKey("points"));
    if (!currency || !points)
        return std::nullopt;

    History history{currency->UTF8String(), {}};
    history.points.reserve(points->count());
    for (const Ref<NSObject>& member : points->objects()) {
        const auto* pair = NSCast<NSArray>(member.get());
        std::optional<int64_t> time;
        std::optional<double> amount;
        if (pair && pair->count() == 2) {
            time = seconds(NSCast<NSNumber>(pair->objectAtIndex(0)));
            amount = price(NSCast<NSString>(pair->objectAtIndex(1)));
        }
        // Each time is compared with the last point kept, not the last one seen: times 10, 5, 20
        // keep 10 and 20 and refuse 5.
        const bool inOrder = time && (history.points.empty() || *time > history.points.back().time);
        if (!inOrder || !amount || *amount <= 0) {
            if (refused)
                ++*refused;
            continue;
        }
        history.points.push_back({*time, *amount});
    }
    return history;
}

// The delegate of one history request: gathers the body, then tells the fetcher once.
class Fetcher::Loader : public NSObject, public NSURLConnectionDelegate {
public:
    explicit Loader(Fetcher* owner) : m_owner(owner) {}
    const char* className() const override { return "HistoryFetchLoader"; }

    // The fetcher went first: what still arrives goes nowhere.
    void forget() { m_owner = nullptr; }

    void connectionDidReceiveResponse(NSURLConnection*, NSURLResponse* response) override {
        auto* http = NSCast<NSHTTPURLResponse>(response);
        // Only a 2xx status counts as success. The body and the length flag start afresh with each
        // response.
        m_success = http && http->statusCode() >= 200 && http->statusCode() < 300;
        m_body.clear();
        m_tooLong = false;
    }
    void connectionDidReceiveData(NSURLConnection*, NSData* data) override {
        if (!data || m_tooLong)
            return;
        // Once the limit would be passed, the body is dropped and all later data is ignored, so
        // finishing reports failure instead of a cut-off history.
        if (m_body.size() + data->length() > kMaxBodyBytes) {
            m_tooLong = true;
            m_body.clear();
            return;
        }
        m_body.append(data->view());
    }
    void connectionDidFailWithError(NSURLConnection*, NSError*) override { end(false); }
    void connectionDidFinishLoading(NSURLConnection*) override { end(m_success && !m_tooLong); }

private:
    void end(bool ok) {
        // The owner pointer is cleared before the owner is called, so the fetcher is told at most
        // once.
        if (Fetcher* owner = std::exchange(m_owner, nullptr))
            owner->finished(ok, m_body);
    }

    Fetcher* m_owner; // unretained: the fetcher clears it when it goes first
    std::string m_body;
    bool m_success = false;
    bool m_tooLong = false;
};

Fetcher::Fetcher(std::function<void(const History&)> arrived) : m_arrived(std::move(arrived)) {}

Fetcher::~Fetcher() {
    if (m_loader)
        m_loader->forget();
}

bool Fetcher::requestEnded(const URLLoading::URLOutcome& outcome) {
    if (isHistoryAddress(outcome.url))
        return true;
    std::optional<std::string> address = addressFor(outcome.url);
    // A ticker request that failed brings no new price to chart.
    if (!address || outcome.failed)
        return false;
    // A new currency's address makes a fetch due now, whatever the age of the last fetch.
    if (*address != m_wanted) {
        m_wanted = std::move(*address);
        m_due = true;
    }
    // A fetch also starts when none has ever begun, or when the last one began at least
    // kRefreshAfter ago.
    const bool old = !m_lastStart || Clock::now() - *m_lastStart >= kRefreshAfter;
    if (m_due || old)
        fetch();
    return false;
}

void Fetcher::panelOpened() {
    m_due = true;
    if (!m_wanted.empty())
        fetch();
}

void Fetcher::fetch() {
    // One at a time: a fetch still due when this one ends starts then.
    if (m_loader || m_wanted.empty())
        return;
    Ref<NSURL> url = NSURL::URLWithString(m_wanted);
    Ref<NSMutableURLRequest> request = NSMutableURLRequest::requestWithURL(
        url.get(), NSURLRequestReloadIgnoringLocalCacheData, kTimeout);
    Ref<Loader> loader = make<Loader>(this);
    // If the connection cannot start, the loader is disowned and no state changes, so a later
    // ticker reply tries again.
    if (!NSURLConnection::connectionWithRequest(request.get(), loader.get())) {
        loader->forget();
        return;
    }
    m_loader = std::move(loader);
    // m_fetched records which address is in flight, because m_wanted may change before the fetch
    // ends.
    m_fetched = m_wanted;
    m_lastStart = Clock::now();
    m_due = false;
}

void Fetcher::finished(bool ok, std::string_view body) {
    // Clearing the loader first lets the fetch at the end of this method start a new one.
    m_loader.clear();
    std::optional<History> history = ok ? parse(body) : std::nullopt;
    // The code comes from the fetched address, not from m_wanted, so a reply is checked against
    // the currency it was asked for.
    const std::string code = m_fetched.substr(m_fetched.find(kPathStart) + kPathStart.size(), 3);
    if (history && history->currency != code)
        history.reset(); // another currency's prices are none of this one's
    if (history) {
        m_shown = code;
        if (m_arrived)
            m_arrived(*history);
    } else if (m_shown != code) {
        // What is shown is another currency's: better nothing than wrong prices.
        m_shown = code;
        if (m_arrived)
            m_arrived(History{code, {}});
    }
    // The currency changed, or the panel opened again, while this one was in flight.
    if (m_due || m_wanted != m_fetched)
        fetch();
}

} // namespace HistoryFetch
