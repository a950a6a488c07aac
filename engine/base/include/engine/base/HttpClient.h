#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/Ref.h"

namespace engine {

class HttpClient;
class HttpResponse;

/// One HTTP request: address, method, body bytes, a tag and the main-thread completion.
class HttpRequest : public Ref {
public:
    enum class Type { Get, Post, Put, Delete };
    using Callback = std::function<void(HttpClient* client, HttpResponse* response)>;

    /// A new auto-released request.
    static HttpRequest* create();
    bool init() { return true; }

    void setUrl(const std::string& url) { url_ = url; }
    const std::string& getUrl() const { return url_; }
    void setRequestType(Type type) { type_ = type; }
    Type getRequestType() const { return type_; }
    /// Sets the body; exactly these bytes are sent.
    void setRequestData(const char* data, std::size_t length) { data_.assign(data, length); }
    const std::string& getRequestData() const { return data_; }
    void setTag(const std::string& tag) { tag_ = tag; }
    const std::string& getTag() const { return tag_; }
    /// Called on the main thread when the request has finished or failed.
    void setResponseCallback(Callback callback) { callback_ = std::move(callback); }
    const Callback& getResponseCallback() const { return callback_; }

private:
    std::string url_;
    Type type_ = Type::Get;
    std::string data_;
    std::string tag_;
    Callback callback_;
};

/// The outcome of a request as the completion sees it.
class HttpResponse : public Ref {
public:
    explicit HttpResponse(HttpRequest* request) : request_(request) {}
    /// The request this answers.
    HttpRequest* getHttpRequest() const { return request_.get(); }
    /// True when the server answered with a status below 400.
    bool isSucceed() const { return succeed_; }
    /// HTTP status, or -1 when no answer came or it was refused.
    long getResponseCode() const { return responseCode_; }
    /// The body bytes received.
    const std::vector<char>* getResponseData() const { return &data_; }
    /// What went wrong, empty on success.
    const std::string& getErrorBuffer() const { return error_; }

    void setSucceed(bool succeed) { succeed_ = succeed; }
    void setResponseCode(long code) { responseCode_ = code; }
    void setResponseData(std::vector<char> data) { data_ = std::move(data); }
    void setErrorBuffer(std::string error) { error_ = std::move(error); }

private:
    RefPtr<HttpRequest> request_;
    bool succeed_ = false;
    long responseCode_ = -1;
    std::vector<char> data_;
    std::string error_;
};

/// Sends requests one after another on a single worker thread; completions are posted to
/// the main-thread queue, so they run during a later frame (or a test's drain).
class HttpClient {
public:
    /// Largest response body taken; a longer one stops the transfer and fails the request.
    static constexpr std::size_t kMaxResponseBytes = std::size_t{1} << 20;

    /// The process-wide client; its worker starts with the first request.
    static HttpClient& getInstance();

    /// Queues a request (retained until its completion has run); returns at once.
    void send(HttpRequest* request);
    /// Seconds allowed for the whole request (default 30).
    void setTimeoutForRead(int seconds);
    /// Blocks until the worker is idle or the time-out passes; true when idle (tests and shutdown).
    bool waitUntilIdle(int timeoutMilliseconds);
    ~HttpClient();

private:
    HttpClient() = default;
    void workerLoop();
    void perform(HttpRequest* request);

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<HttpRequest*> queue_;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread worker_;
    int readTimeout_ = 30;
};

/// Percent-encodes text for a form body or a URL: unreserved characters stay, all else becomes %XX.
std::string percentEncode(const std::string& text);

}  // namespace engine
