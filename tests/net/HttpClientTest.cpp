/*
 * Drives the shared HttpClient against an HTTP server in the same process and checks how transfers
 * end. Each request carries a callback that copies its result into a Completion; the client's
 * worker does the transfer, and the callback runs when the test drains the main-thread queue. So
 * the order is send, wait until idle, drain, then check. The last test covers percentEncode, which
 * needs no server.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "engine/base/HttpClient.h"
#include "engine/base/MainThreadQueue.h"
#include "support/LocalServer.h"

using namespace engine;

namespace {

using testsupport::LocalServer;

// Holds what the callback saw, so the checks can read it afterwards. A count of 0 means the
// callback has not run, 2 that it ran twice.
struct Completion {
    int calls = 0;
    bool succeed = false;
    long code = 0;
    std::string body;
    std::string error;
    std::string tag;
    bool onMainThread = false;
};

// `done` is captured by reference, so it must outlive the callback: declare it before sending and
// drain before it goes out of scope.
HttpRequest* makeRequest(const std::string& url, HttpRequest::Type type, const std::string& body,
                         Completion& done) {
    HttpRequest* request = HttpRequest::create();
    request->setUrl(url);
    request->setRequestType(type);
    // Pointer and size are passed, not a C string, so a zero byte inside the body does not cut it
    // short.
    request->setRequestData(body.data(), body.size());
    request->setTag("probe");
    request->setResponseCallback([&done](HttpClient*, HttpResponse* response) {
        ++done.calls;
        done.succeed = response->isSucceed();
        done.code = response->getResponseCode();
        done.body.assign(response->getResponseData()->begin(), response->getResponseData()->end());
        done.error = response->getErrorBuffer();
        done.tag = response->getHttpRequest()->getTag();
        done.onMainThread = MainThreadQueue::getInstance().isMainThread();
    });
    return request;
}

// Waits for the worker, then runs the completions the way a frame would.
void finish(int timeoutMilliseconds = 10000) {
    // The wait comes first: draining while the worker is still busy could miss a completion that
    // has not been queued yet.
    ASSERT_TRUE(HttpClient::getInstance().waitUntilIdle(timeoutMilliseconds));
    MainThreadQueue::getInstance().drain();
    AutoreleasePool::current().drain();
}

}  // namespace

TEST(HttpClient, PostSendsExactlyTheBodyBytesAndCompletesOnTheMainThreadOnly) {
    LocalServer local;
    std::string receivedBody;
    std::string receivedMethod;
    local.server().Post("/echo", [&](const httplib::Request& request, httplib::Response& response) {
        receivedBody = request.body;
        receivedMethod = request.method;
        response.set_content("stored", "text/plain");
    });

    Completion done;
    // The length of 15 counts ten characters, the zero byte and "tail"; without it the string
    // would end after 10. The %20 must arrive as it is, neither decoded nor encoded again.
    const std::string body = std::string("a=1&b=%20x\0tail", 15);
    HttpClient::getInstance().send(makeRequest(local.url("/echo"), HttpRequest::Type::Post, body, done));
    ASSERT_TRUE(HttpClient::getInstance().waitUntilIdle(10000));
    EXPECT_EQ(done.calls, 0) << "completion must wait for the main thread";
    MainThreadQueue::getInstance().drain();
    AutoreleasePool::current().drain();

    EXPECT_EQ(receivedMethod, "POST");
    EXPECT_EQ(receivedBody, body);
    EXPECT_EQ(done.calls, 1);
    EXPECT_TRUE(done.succeed);
    EXPECT_EQ(done.code, 200);
    EXPECT_EQ(done.body, "stored");
    EXPECT_EQ(done.tag, "probe");
    EXPECT_TRUE(done.onMainThread);
}

TEST(HttpClient, FailuresAreReportedNotSucceeded) {
    LocalServer local;
    local.server().Get("/broken", [](const httplib::Request&, httplib::Response& response) {
        response.status = 500;
        response.set_content("nope", "text/plain");
    });
    local.server().Get("/slow", [](const httplib::Request&, httplib::Response& response) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        response.set_content("late", "text/plain");
    });

    const int closedPort = testsupport::closedPort();

    struct Case {
        const char* name;
        std::string url;
        long expectedCode;
    };
    // An answer from the server keeps its status, so 500 is reported as 500 but still as a
    // failure; when no answer comes in time, or the scheme is refused, the code is -1.
    const Case cases[] = {
        {"server error", local.url("/broken"), 500},
        {"closed port", "http://127.0.0.1:" + std::to_string(closedPort) + "/", -1},
        {"total time-out", local.url("/slow"), -1},
        {"scheme other than http", "file:///etc/hostname", -1},
    };
    // Shorter than the 2500 ms that /slow sleeps, so that case ends by time-out before "late" is
    // sent.
    HttpClient::getInstance().setTimeoutForRead(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Completion done;
        HttpClient::getInstance().send(makeRequest(c.url, HttpRequest::Type::Get, "", done));
        finish();
        EXPECT_EQ(done.calls, 1);
        EXPECT_FALSE(done.succeed);
        EXPECT_EQ(done.code, c.expectedCode);
        EXPECT_FALSE(done.error.empty());
    }
    // The client is one instance for the whole process, so later tests would otherwise run with
    // the limit of 1.
    HttpClient::getInstance().setTimeoutForRead(30);
}

TEST(HttpClient, ABodyBeyondTheCapStopsTheTransferAndFailsTheRequest) {
    constexpr std::size_t kCap = HttpClient::kMaxResponseBytes;
    // Declared before the server and so destroyed after it, because the handlers refer to it.
    const std::string chunk(16 * 1024, 'x');
    LocalServer local;
    // No length given and no end: only the client can stop it.
    local.server().Get("/endless", [&chunk](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider("text/plain", [&chunk](std::size_t, httplib::DataSink& sink) {
            return sink.write(chunk.data(), chunk.size());
        });
    });
    // A length over the cap is declared; what follows would fill it.
    local.server().Get("/declared", [&chunk](const httplib::Request&, httplib::Response& response) {
        response.set_content_provider(4 * kCap, "text/plain",
                                      [&chunk](std::size_t, std::size_t length, httplib::DataSink& sink) {
                                          return sink.write(chunk.data(), std::min(length, chunk.size()));
                                      });
    });
    local.server().Get("/atCap", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(std::string(kCap, 'y'), "text/plain");
    });
    local.server().Get("/overByOne", [](const httplib::Request&, httplib::Response& response) {
        // Sent chunked, so no length is declared and the excess shows only by counting. The body
        // is ended properly, which leaves the one extra byte as the reason to fail.
        response.set_chunked_content_provider("text/plain", [](std::size_t, httplib::DataSink& sink) {
            const std::string body(kCap + 1, 'z');
            sink.write(body.data(), body.size());
            sink.done();
            return true;
        });
    });

    const std::string refused = "response body larger than 1 MiB; transfer stopped";
    struct Case {
        const char* path;
        bool succeed;
        std::size_t leastKept;  // bytes of the body held, at least
    };
    // /endless must have kept the cap less at most one 16 KiB chunk; the other refusals may keep
    // nothing. For /atCap this lower bound meets the upper one checked below, so exactly kCap
    // bytes must arrive.
    const Case cases[] = {
        {"/endless", false, kCap - chunk.size()},
        {"/declared", false, 0},
        {"/atCap", true, kCap},
        {"/overByOne", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Completion done;
        HttpClient::getInstance().send(makeRequest(local.url(c.path), HttpRequest::Type::Get, "", done));
        finish(20000);
        ASSERT_EQ(done.calls, 1);
        EXPECT_EQ(done.succeed, c.succeed);
        // Comparing the whole text tells a stop at the cap from other failures that also give -1,
        // such as a time-out.
        EXPECT_EQ(done.error, c.succeed ? "" : refused);
        EXPECT_EQ(done.code, c.succeed ? 200 : -1);
        // What the client holds never passes the cap, however much the server sends.
        EXPECT_LE(done.body.size(), kCap);
        EXPECT_GE(done.body.size(), c.leastKept);
    }
}

TEST(HttpClient, SendReturnsAtOnceAndRequestsRunInOrderOnOneWorker) {
    LocalServer local;
    std::vector<std::string> order;
    std::mutex orderMutex;
    std::atomic<int> concurrent{0};
    std::atomic<int> maxConcurrent{0};
    // The server holds every request until the test has finished sending: if sending
    // waited for the network, the releases below would come only after a 10 s stall.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> stalled{false};
    local.server().Get(R"(/item/(\d+))", [&](const httplib::Request& request, httplib::Response& response) {
        // Counted before the wait below: if a second request came in while the first was held, it
        // would read 2 and the check for 1 would fail.
        int now = ++concurrent;
        maxConcurrent = std::max(maxConcurrent.load(), now);
        if (released.wait_for(std::chrono::seconds(10)) != std::future_status::ready) stalled = true;
        {
            std::lock_guard<std::mutex> lock(orderMutex);
            order.push_back(request.matches[1]);
        }
        --concurrent;
        response.set_content("ok", "text/plain");
    });

    Completion done[4];
    for (int i = 0; i < 4; ++i) {
        HttpClient::getInstance().send(
            makeRequest(local.url("/item/" + std::to_string(i)), HttpRequest::Type::Get, "", done[i]));
    }
    release.set_value();
    finish(20000);
    EXPECT_FALSE(stalled.load()) << "sending must not wait for the network";
    EXPECT_EQ(order, (std::vector<std::string>{"0", "1", "2", "3"}));
    EXPECT_EQ(maxConcurrent.load(), 1);
    for (const Completion& d : done) EXPECT_EQ(d.calls, 1);
}

TEST(PercentEncode, LeavesUnreservedAndEncodesEverythingElse) {
    struct Case {
        std::string input;
        std::string expected;
    };
    // Bytes are encoded one by one with upper-case hex digits: C3 A9 gives %C3%A9. A space becomes
    // %20 rather than +, and a real + becomes %2B. The last input needs its length given to keep
    // the zero byte.
    const Case cases[] = {
        {"", ""},
        {"AZaz09-_.~", "AZaz09-_.~"},
        {"a b&c=d", "a%20b%26c%3Dd"},
        {"1000.000000", "1000.000000"},
        {"/?#%+", "%2F%3F%23%25%2B"},
        {"\xC3\xA9", "%C3%A9"},
        {std::string("\0\xFF", 2), "%00%FF"},
    };
    for (const Case& c : cases) EXPECT_EQ(percentEncode(c.input), c.expected) << c.input;
}
