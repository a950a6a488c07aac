/*
 * Sends HTTP requests one after another on a worker thread through libcurl and hands each response
 * back on the main thread. send() queues a request and starts the worker if there is none; the
 * worker runs the whole transfer and posts a completion to the main-thread queue, where the
 * callback runs. A mutex guards the queue, the busy and stopping marks and the timeout, while a
 * separate atomic flag carries the stop into a transfer already running.
 */
#include <atomic>
#include <chrono>

#include "CurlLibrary.h"
#include "engine/base/HttpClient.h"
#include "engine/base/MainThreadQueue.h"

namespace engine {
namespace {

constexpr long kConnectTimeoutSeconds = 10;

struct TransferOutcome {
    bool succeed = false;
    // Stays -1 unless the transfer completed, so a body stopped part-way reports -1 even if a
    // status had arrived.
    long responseCode = -1;
    std::vector<char> body;
    std::string error;
};

const std::string kBodyTooLarge = "response body larger than " +
                                  std::to_string(HttpClient::kMaxResponseBytes >> 20) +
                                  " MiB; transfer stopped";

struct BodySink {
    std::vector<char>* body;
    bool overflowed = false;
};

// A server that never ends its body must not grow it without bound: past the cap the chunk is
// refused, which makes libcurl stop the transfer with a write error.
size_t collectBody(char* data, size_t size, size_t count, void* userData) {
    auto* sink = static_cast<BodySink*>(userData);
    const size_t bytes = size * count;
    // Compared by subtraction, which cannot wrap since the body never passes the cap: with a cap
    // of 100 and 90 held, a chunk of 10 fits and one of 11 is refused.
    if (bytes > HttpClient::kMaxResponseBytes - sink->body->size()) {
        sink->overflowed = true;
        return 0;
    }
    sink->body->insert(sink->body->end(), data, data + bytes);
    return bytes;
}

int abortWhenStopping(void* userData, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // A nonzero return makes libcurl abort the transfer, so the join in the destructor need not
    // wait for the timeout.
    return static_cast<const std::atomic<bool>*>(userData)->load() ? 1 : 0;
}

std::atomic<bool>& stoppingFlag() {
    static std::atomic<bool> flag{false};
    return flag;
}

}  // namespace

HttpClient::~HttpClient() {
    {
        // Set under the lock, so the worker cannot find stopping_ false and then miss the
        // notification before it starts to wait.
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        stoppingFlag() = true;
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
    // Requests never sent are dropped with the process; their references die with it.
}

void HttpClient::send(HttpRequest* request) {
    if (!request) return;
    MainThreadQueue::getInstance();  // pins the queue's main thread to the caller's
    request->retain();               // released on the main thread after the completion ran
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(request);
        if (!worker_.joinable()) worker_ = std::thread([this] { workerLoop(); });
    }
    wake_.notify_one();
}

void HttpClient::setTimeoutForRead(int seconds) {
    std::lock_guard<std::mutex> lock(mutex_);
    readTimeout_ = seconds;
}

bool HttpClient::waitUntilIdle(int timeoutMilliseconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    // True means the worker has nothing left, not that the callbacks have run: completions may
    // still wait in the main-thread queue for its next drain.
    return idle_.wait_for(lock, std::chrono::milliseconds(timeoutMilliseconds),
                          [this] { return queue_.empty() && !busy_; });
}

void HttpClient::workerLoop() {
    for (;;) {
        HttpRequest* request = nullptr;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (stopping_) return;
            request = queue_.front();
            queue_.pop_front();
            // Set in the same locked step as the pop; otherwise waitUntilIdle() could see an empty
            // queue and no work while a request is in hand.
            busy_ = true;
        }
        perform(request);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            busy_ = false;
        }
        idle_.notify_all();
    }
}

// Runs on the worker. The request is only read here: its reference count belongs to the
// main thread, which alone retains and releases it.
void HttpClient::perform(HttpRequest* request) {
    TransferOutcome outcome;
    int readTimeout;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        readTimeout = readTimeout_;
    }

    // Loaded here, on the worker, so the first request does not hold a frame back.
    const CurlLibrary* lib = loadCurl(&outcome.error);
    CURL* curl = lib ? lib->easy_init() : nullptr;
    if (!curl) {
        if (lib) outcome.error = "could not start a transfer";
    } else {
        // libcurl may write here during the transfer, so the buffer has to outlive the handle's
        // use.
        char errorBuffer[CURL_ERROR_SIZE] = {0};
        lib->easy_setopt(curl, CURLOPT_URL, request->getUrl().c_str());
        lib->easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
        lib->easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        lib->easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
        // Covers the whole transfer, connecting included, so a value below 10 seconds also
        // shortens the connect limit; libcurl takes 0 as no limit.
        lib->easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(readTimeout));
        lib->easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
        lib->easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        BodySink sink{&outcome.body};
        lib->easy_setopt(curl, CURLOPT_WRITEFUNCTION, collectBody);
        lib->easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
        // A declared length over the cap is refused before any of the body is read.
        lib->easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxResponseBytes));
        // Without this libcurl would not call abortWhenStopping() at all.
        lib->easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        lib->easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, abortWhenStopping);
        lib->easy_setopt(curl, CURLOPT_XFERINFODATA, &stoppingFlag());

        const std::string& body = request->getRequestData();
        switch (request->getRequestType()) {
            case HttpRequest::Type::Get:
                lib->easy_setopt(curl, CURLOPT_HTTPGET, 1L);
                break;
            case HttpRequest::Type::Post:
                lib->easy_setopt(curl, CURLOPT_POST, 1L);
                // Given before the body: COPYPOSTFIELDS copies this many bytes, and without a size
                // it would stop at the first zero byte.
                lib->easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
                lib->easy_setopt(curl, CURLOPT_COPYPOSTFIELDS, body.c_str());
                break;
            case HttpRequest::Type::Put:
                // The post fields below make this a POST with a body; only the method name sent is
                // changed to PUT.
                lib->easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "PUT");
                lib->easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
                lib->easy_setopt(curl, CURLOPT_COPYPOSTFIELDS, body.c_str());
                break;
            case HttpRequest::Type::Delete:
                lib->easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "DELETE");
                break;
        }

        CURLcode code = lib->easy_perform(curl);
        if (code == CURLE_OK) {
            lib->easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &outcome.responseCode);
            // A completed transfer can still be a refusal: 200 counts as success and so does 302,
            // as redirects are not followed, while 404 does not, though its body is still passed
            // on.
            outcome.succeed = outcome.responseCode > 0 && outcome.responseCode < 400;
            if (!outcome.succeed) outcome.error = "HTTP status " + std::to_string(outcome.responseCode);
        } else if (sink.overflowed || code == CURLE_FILESIZE_EXCEEDED) {
            outcome.error = kBodyTooLarge;
        } else {
            outcome.error = errorBuffer[0] ? errorBuffer : lib->easy_strerror(code);
        }
        lib->easy_cleanup(curl);
    }

    MainThreadQueue::getInstance().post([this, request, outcome = std::move(outcome)]() mutable {
        RefPtr<HttpResponse> response(new HttpResponse(request));
        response->release();  // the RefPtr holds the only reference
        response->setSucceed(outcome.succeed);
        response->setResponseCode(outcome.responseCode);
        response->setResponseData(std::move(outcome.body));
        response->setErrorBuffer(std::move(outcome.error));
        if (request->getResponseCallback()) request->getResponseCallback()(this, response.get());
        // Gives back the reference taken in send(); it comes last because the response and the
        // callback above still use the request.
        request->release();
    });
}

}  // namespace engine
