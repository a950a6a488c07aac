/*
 * Checks what reaches the log's receiver, either through a LogCapture, which collects lines for as
 * long as it lives, or through a sink set by hand. Messages go in as printf formats and are read
 * back as finished strings. Captures nest, so the scope that a log call stands in decides which
 * one gets the line.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/base/Log.h"

namespace {

TEST(Log, CaptureReceivesFormattedLinesWithoutNewline) {
    engine::LogCapture capture;
    engine::log("loaded %d of %s\n", 3, "Levels.plist");
    engine::log("plain");
    // The lines are indexed next, so a wrong count has to stop the test here.
    ASSERT_EQ(capture.lines().size(), 2u);
    EXPECT_EQ(capture.lines()[0], "loaded 3 of Levels.plist");
    EXPECT_EQ(capture.lines()[1], "plain");
    EXPECT_TRUE(capture.contains("of Levels"));
    EXPECT_FALSE(capture.contains("missing"));
    capture.clear();
    EXPECT_TRUE(capture.lines().empty());
}

TEST(Log, LongLinesArriveWhole) {
    engine::LogCapture capture;
    // Long enough to show a fixed formatting buffer cutting the text; with the brackets, 10002
    // characters must arrive.
    std::string longText(10000, 'x');
    engine::log("[%s]", longText.c_str());
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_EQ(capture.lines()[0], "[" + longText + "]");
}

TEST(Log, NestedCaptureRestoresTheOuterOne) {
    engine::LogCapture outer;
    {
        // Ends with the block, so the line logged after it goes to outer, which must hold that
        // line and not "inner".
        engine::LogCapture inner;
        engine::log("inner");
        EXPECT_EQ(inner.lines().size(), 1u);
    }
    engine::log("outer");
    ASSERT_EQ(outer.lines().size(), 1u);
    EXPECT_EQ(outer.lines()[0], "outer");
}

TEST(Log, LinesFromManyThreadsAreNeitherLostNorMixed) {
    engine::LogCapture capture;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The number is captured by value, since the loop changes t while the threads run.
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i) engine::log("thread %d line %d", t, i);
        });
    }
    // All writers have finished before the lines are read: 4 threads * 200 lines = 800.
    for (std::thread& thread : threads) thread.join();
    ASSERT_EQ(capture.lines().size(), 800u);
    for (int t = 0; t < 4; ++t) {
        EXPECT_TRUE(capture.contains("thread " + std::to_string(t) + " line 199"));
    }
    for (const std::string& line : capture.lines()) EXPECT_EQ(line.rfind("thread ", 0), 0u) << line;
}

TEST(Log, SetLogSinkReturnsThePreviousSink) {
    std::vector<std::string> mine;
    engine::LogSink previous = engine::setLogSink([&mine](const std::string& line) { mine.push_back(line); });
    engine::log("to mine");
    // The sink refers to mine, so the earlier one is put back before that vector goes away.
    engine::LogSink returned = engine::setLogSink(previous);
    ASSERT_TRUE(returned);
    returned("direct");
    EXPECT_EQ(mine, (std::vector<std::string>{"to mine", "direct"}));
}

}  // namespace
