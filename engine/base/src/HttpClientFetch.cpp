// The browser's transfers: the page's fetch, asynchronous on the one thread there is. Completions
// still go through the main-thread queue, so they run during a later frame as on the desktop.

#include <emscripten/fetch.h>

#include <algorithm>
#include <cstring>

#include "engine/base/HttpClient.h"
#include "engine/base/MainThreadQueue.h"

namespace engine {
namespace {

const char* methodName(HttpRequest::Type type) {
    switch (type) {
        case HttpRequest::Type::Get:
            return "GET";
        case HttpRequest::Type::Post:
            return "POST";
        case HttpRequest::Type::Put:
            return "PUT";
        case HttpRequest::Type::Delete:
            return "DELETE";
    }
    return "GET";
}

// What libcurl sends with a body given as form fields, so servers see the same request.
const char* const kFormHeaders[] = {"Content-Type", "application/x-www-form-urlencoded", nullptr};

struct Transfer {
    HttpClient* client;
    HttpRequest* request;
};

}  // namespace

HttpClient::~HttpClient() = default;

void HttpClient::send(HttpRequest* request) {
    if (!request) return;
    request->retain();  // released after the completion ran
    queue_.push_back(request);

    emscripten_fetch_attr_t attr;
    emscripten_fetch_attr_init(&attr);
    std::strncpy(attr.requestMethod, methodName(request->getRequestType()), sizeof(attr.requestMethod) - 1);
    attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
    attr.timeoutMSecs = static_cast<unsigned long>(std::max(readTimeout_, 1)) * 1000UL;
    const std::string& body = request->getRequestData();
    const bool hasBody = request->getRequestType() == HttpRequest::Type::Post ||
                         request->getRequestType() == HttpRequest::Type::Put;
    if (hasBody) {
        // The request holds its body until the completion has run.
        attr.requestData = body.data();
        attr.requestDataSize = body.size();
        attr.requestHeaders = kFormHeaders;
    }
    // Inside a member, so the callback may reach the client's list of requests in flight.
    auto complete = [](emscripten_fetch_t* fetch) {
        auto* transfer = static_cast<Transfer*>(fetch->userData);
        HttpClient* client = transfer->client;
        HttpRequest* request = transfer->request;
        delete transfer;

        const long status = fetch->status;
        bool succeed = false;
        std::vector<char> data;
        std::string error;
        if (status == 0) {
            // The page is not told why: refused by the browser (an address of another origin without
            // its consent), no connection, or the time-out.
            error = "no answer from " + request->getUrl() +
                    " (network error, time-out or refused by the browser)";
        } else if (fetch->numBytes > HttpClient::kMaxResponseBytes) {
            // The page's fetch cannot stop part-way here; the body is dropped once it has come.
            error = "response body larger than " + std::to_string(HttpClient::kMaxResponseBytes >> 20) +
                    " MiB; transfer stopped";
        } else {
            data.assign(fetch->data, fetch->data + fetch->numBytes);
            succeed = status < 400;
            if (!succeed) error = "HTTP status " + std::to_string(status);
        }
        emscripten_fetch_close(fetch);

        MainThreadQueue::getInstance().post(
            [client, request, status, succeed, data = std::move(data), error = std::move(error)]() mutable {
                RefPtr<HttpResponse> response(new HttpResponse(request));
                response->release();  // the RefPtr holds the only reference
                response->setSucceed(succeed);
                response->setResponseCode(status == 0 ? -1 : status);
                response->setResponseData(std::move(data));
                response->setErrorBuffer(std::move(error));
                if (request->getResponseCallback()) request->getResponseCallback()(client, response.get());
                auto& flying = client->queue_;
                flying.erase(std::remove(flying.begin(), flying.end(), request), flying.end());
                request->release();
            });
    };
    attr.userData = new Transfer{this, request};
    attr.onsuccess = complete;
    attr.onerror = complete;
    emscripten_fetch(&attr, request->getUrl().c_str());
}

void HttpClient::setTimeoutForRead(int seconds) {
    readTimeout_ = seconds;
}

// The browser's thread cannot wait for its own callbacks: this only says whether any are owed.
bool HttpClient::waitUntilIdle(int /*timeoutMilliseconds*/) {
    return queue_.empty();
}

}  // namespace engine
