/*
 * Records each connection callback into a shared ConnectionLog and notes each broken rule in its
 * faults list instead of failing at once. startLoading builds the request, sets the static
 * creating flag around connectionWithRequest and keeps only the log, so the connection holds the
 * last reference to the delegate. runUntilEnded then turns the run loop until a finish or fail
 * callback sets ended, and the destructor adds "dealloc" when the connection lets the delegate go.
 */
#include "RecordingDelegate.h"

#include <Foundation/NSRunLoop+Host.h>

namespace test {

namespace {
// Set during static initialization, on the thread that starts the test binary, which check takes
// as the main thread.
const std::thread::id mainThread = std::this_thread::get_id();
} // namespace

bool RecordingDelegate::creating = false;

std::string ConnectionLog::summary() const {
    std::string text;
    for (const std::string& call : calls) {
        // Drops "dealloc" and any "data" right after another: response 200, data, data, finish,
        // dealloc gives "response 200, data, finish".
        if (call == "dealloc" || (call == "data" && text.ends_with("data")))
            continue;
        if (!text.empty())
            text += ", ";
        text += call;
    }
    return text;
}

void RecordingDelegate::check(NSURLConnection* connection, const char* call) {
    if (std::this_thread::get_id() != mainThread)
        m_log->faults.push_back(std::string(call) + " off the main thread");
    if (creating)
        m_log->faults.push_back(std::string(call) + " inside connectionWithRequest");
    if (m_log->ended)
        m_log->faults.push_back(std::string(call) + " after the ending call");
    // Touches the connection: a connection freed too early shows under the sanitizers.
    if (!connection || !connection->originalRequest())
        m_log->faults.push_back(std::string(call) + " without its connection");
}

void RecordingDelegate::connectionDidReceiveResponse(NSURLConnection* connection,
                                                     NSURLResponse* response) {
    check(connection, "response");
    auto* http = NSCast<NSHTTPURLResponse>(response);
    // A response that is not HTTP is stored as null and logged as "response 0".
    m_log->response = http;
    m_log->calls.push_back("response " + std::to_string(http ? http->statusCode() : 0));
}

void RecordingDelegate::connectionDidReceiveData(NSURLConnection* connection, NSData* data) {
    check(connection, "data");
    // response is also null after a non-HTTP response, so data following one is reported here as
    // well.
    if (!m_log->response)
        m_log->faults.push_back("data before the response");
    m_log->calls.push_back("data");
    m_log->body.append(data->view());
}

void RecordingDelegate::connectionDidFailWithError(NSURLConnection* connection, NSError* error) {
    check(connection, "fail");
    m_log->calls.push_back("fail");
    m_log->error = error;
    // ended is set after check, so only later callbacks are reported as coming after the ending
    // call.
    m_log->ended = true;
}

void RecordingDelegate::connectionDidFinishLoading(NSURLConnection* connection) {
    check(connection, "finish");
    m_log->calls.push_back("finish");
    m_log->ended = true;
}

Started startLoading(const std::string& url, double timeoutSeconds) {
    auto log = std::make_shared<ConnectionLog>();
    // An empty url gives a request with a null URL instead of parsing "".
    Ref<NSURL> address = url.empty() ? nullptr : NSURL::URLWithString(url);
    auto request = NSMutableURLRequest::requestWithURL(
        address.get(), NSURLRequestReloadIgnoringLocalCacheData, timeoutSeconds);
    auto delegate = make<RecordingDelegate>(log);
    // creating is true only while connectionWithRequest runs, so check flags any callback it makes
    // synchronously.
    RecordingDelegate::creating = true;
    Ref<NSURLConnection> connection = NSURLConnection::connectionWithRequest(request, delegate);
    RecordingDelegate::creating = false;
    // The connection's Ref is dropped on return; created only tells whether one was made.
    return {log, connection != nullptr};
}

bool runUntilEnded(const ConnectionLog& log, double timeoutSeconds) {
    return NSRunLoopHost::runUntil([&] { return log.ended; }, timeoutSeconds);
}

} // namespace test
