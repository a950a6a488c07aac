// The pieces of the page and of the limits that need no server: credits, escaping, player tags,
// score parsing, the token buckets and the rank ranges.

#include <gtest/gtest.h>

#include <cmath>

#include "LeaderboardPage.h"
#include "RankBuckets.h"
#include "RateLimiter.h"
#include "ScoreInput.h"

namespace {

TEST(ScoreTextTest, CreditsAreFormattedAsTheGameShowsThem) {
    const std::pair<double, const char*> cases[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1,000"},
        {1234567.4, "1,234,567"},
        {999999.6, "1,000,000"},
        {1e15, "1,000,000,000,000,000"},
        {-2500, "-2,500"},
        {12.5, "12"},
    };
    for (const auto& [credits, text] : cases) EXPECT_EQ(scores::formatCredits(credits), text) << credits;
}

TEST(ScoreTextTest, EveryMarkupCharacterIsEscaped) {
    EXPECT_EQ(scores::escapeHtml("<a href=\"x\" onclick='y'>&amp;</a>"),
              "&lt;a href=&quot;x&quot; onclick=&#39;y&#39;&gt;&amp;amp;&lt;/a&gt;");
    EXPECT_EQ(scores::escapeHtml("plain text 123"), "plain text 123");
}

TEST(ScoreTextTest, PlayerTagsAreStableAndDoNotShowTheIdentifier) {
    const std::string tag = scores::playerTag("0f1e2d3c4b5a69788796a5b4c3d2e1f0");
    EXPECT_EQ(tag, scores::playerTag("0f1e2d3c4b5a69788796a5b4c3d2e1f0"));
    EXPECT_NE(tag, scores::playerTag("0f1e2d3c4b5a69788796a5b4c3d2e1f1"));
    EXPECT_EQ(tag.rfind("Player ", 0), 0u);
    EXPECT_EQ(tag.size(), 13u);
    EXPECT_EQ(tag.find("0f1e"), std::string::npos);
}

TEST(ScoreTextTest, ScoresAreReadStrictly) {
    const std::pair<const char*, double> accepted[] = {{"1000.000000", 1000}, {"0", 0},
                                                       {"-0.000000", 0},      {"12.5", 12.5},
                                                       {".5", 0.5},           {"1000000000000000", 1e15}};
    for (const auto& [text, value] : accepted) {
        scores::Refusal refusal;
        const auto parsed = scores::parseScore(text, refusal);
        ASSERT_TRUE(parsed.has_value()) << text << ": " << refusal.reason;
        EXPECT_EQ(*parsed, value) << text;
        EXPECT_FALSE(std::signbit(*parsed)) << text;
    }
    const std::pair<const char*, const char*> refused[] = {
        {"", "score is not a decimal number"},
        {"-", "score is not a decimal number"},
        {".", "score is not a decimal number"},
        {"1.2.3", "score is not a decimal number"},
        {"+5", "score is not a decimal number"},
        {" 5", "score is not a decimal number"},
        {"5-", "score is not a decimal number"},
        {"0x10", "score is not a decimal number"},
        {"-0.5", "score is negative"},
        {"1000000000000001", "score is larger than"},
        {"1e308", "score is not a decimal number"},
    };
    for (const auto& [text, reason] : refused) {
        scores::Refusal refusal;
        EXPECT_FALSE(scores::parseScore(text, refusal).has_value()) << text;
        EXPECT_EQ(refusal.status, 400) << text;
        EXPECT_EQ(refusal.reason.rfind(reason, 0), 0u) << text << ": " << refusal.reason;
    }
}

TEST(RateLimiterTest, ABurstThenOneMorePerShareOfThePeriod) {
    scores::RateLimiter limiter({3, 60});
    const auto start = scores::RateLimiter::Clock::time_point{} + std::chrono::hours(1);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(limiter.allowAt("a", start)) << i;
    EXPECT_FALSE(limiter.allowAt("a", start));
    EXPECT_TRUE(limiter.allowAt("b", start)) << "each key has its own bucket";
    EXPECT_FALSE(limiter.allowAt("a", start + std::chrono::seconds(19))) << "one comes back every 20 s";
    EXPECT_TRUE(limiter.allowAt("a", start + std::chrono::seconds(20)));
    EXPECT_FALSE(limiter.allowAt("a", start + std::chrono::seconds(20)));
    // A long pause refills to the burst, no further.
    const auto later = start + std::chrono::hours(5);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(limiter.allowAt("a", later)) << i;
    EXPECT_FALSE(limiter.allowAt("a", later));

    scores::RateLimiter off({0, 0});
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(off.allowAt("a", start));
}

TEST(RankBucketTest, RangesTileEveryScoreInOrder) {
    const std::pair<double, double> ranges[] = {
        {0, 0},       {0.99, 0},    {999, 999},     {1000, 1000},           {1009.99, 1000},
        {1010, 1010}, {9999, 9990}, {10000, 10000}, {123456789, 123000000}, {1e15, 1e15}};
    const std::vector<double>& starts = scores::rankBucketStarts();
    for (const auto& [score, start] : ranges)
        EXPECT_EQ(starts[static_cast<std::size_t>(scores::rankBucket(score))], start) << score;
    ASSERT_EQ(starts.size(), 14401u);
    // Each range holds its first score and the last one below the next start, nothing else.
    for (int bucket = 0; bucket < static_cast<int>(starts.size()); ++bucket) {
        const double end = scores::rankBucketEnd(bucket);
        ASSERT_LT(starts[static_cast<std::size_t>(bucket)], end);
        EXPECT_EQ(scores::rankBucket(starts[static_cast<std::size_t>(bucket)]), bucket);
        EXPECT_EQ(scores::rankBucket(std::nextafter(end, 0.0)), bucket);
    }
    EXPECT_TRUE(std::isinf(scores::rankBucketEnd(static_cast<int>(starts.size()) - 1)));
    EXPECT_EQ(scores::rankBucket(-1), 0);
}

}  // namespace
