/*
 * Checks what the game asks of the ad platform, how environment variables override the built-in
 * addresses, and when the double-earnings offer may appear. A recording platform stands in for the
 * device, so a call on the shared AdsManager ends up as a message the test can read back. The
 * offer tests build on the same fixture and add a manual clock, because the answer depends on both
 * the manager's videoAdsAvailable flag and the stored time of the last showing. The flag lives on
 * a singleton, so the fixture clears it after each test.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <optional>

#include "AdsManager.h"
#include "BuildSettings.h"
#include "DoubleEarningHandler.h"
#include "RulesFixture.h"
#include "SettingsKeys.h"
#include "engine/base/NativeBridge.h"
#include "engine/base/SettingsStore.h"
#include "engine/scene/Services.h"
#include "engine/testing/RecordingPlatform.h"

namespace {

using EnvironmentGuard = testsupport::EnvGuard;

class AdsTest : public RulesTest {
protected:
    void SetUp() override { platformInstalled_.emplace(testsupport::withPlatform(platform_)); }
    // Undoes the set-up in reverse: this fixture's recorder goes first, the base class's clean-up
    // last.
    void TearDown() override {
        platformInstalled_.reset();
        AdsManager::sharedManager()->videoAdsAvailable = false;
        RulesTest::TearDown();
    }
    std::shared_ptr<engine::testing::RecordingPlatform> platform_ =
        std::make_shared<engine::testing::RecordingPlatform>();
    std::optional<engine::ScopedServices> platformInstalled_;
};

TEST_F(AdsTest, EachOperationSendsItsMessage) {
    AdsManager* ads = AdsManager::sharedManager();
    EXPECT_EQ(ads, AdsManager::sharedManager());
    struct Case {
        void (AdsManager::*operation)();
        const char* message;
    };
    const Case cases[] = {
        {&AdsManager::showAdmobBanner, "showBannerAd"},
        {&AdsManager::hideAdmobBanner, "hideBannerAd"},
        {&AdsManager::loadAdmobInterstitial, "loadAdMobInterstitial"},
        {&AdsManager::showAdmobInterstitial, "showIntertitial"},
        {&AdsManager::startAdSDKs, "startAdsSdk"},
        {&AdsManager::showVideoAds, "showVideoAds"},
    };
    for (const Case& c : cases) {
        // Without clearing, the second case would already see two messages and the count of one
        // would fail.
        platform_->clear();
        (ads->*c.operation)();
        ASSERT_EQ(platform_->messages().size(), 1u) << c.message;
        EXPECT_EQ(platform_->messages()[0].method, c.message);
        EXPECT_TRUE(platform_->messages()[0].params.isNull()) << c.message;
    }
}

TEST_F(AdsTest, BannerIsLoadedWithTheConfiguredAdUnit) {
    std::string fallback;
    {
        // An empty value counts as unset, so both the direct read and the first login give the
        // build default.
        EnvironmentGuard unset("VANTORELLE_BANNER_AD_UNIT", "");
        fallback = BuildSettings::bannerAdUnitId();
        AdsManager::sharedManager()->loginAdmob();
    }
    // The build default is in the ad network's publisher-and-slot form.
    EXPECT_EQ(fallback.rfind("ca-app-pub-", 0), 0u) << fallback;
    EXPECT_NE(fallback.find('/'), std::string::npos) << fallback;
    {
        EnvironmentGuard unit("VANTORELLE_BANNER_AD_UNIT", "ca-app-pub-1234/5678");
        AdsManager::sharedManager()->loginAdmob();
    }
    ASSERT_EQ(platform_->methods(), (std::vector<std::string>{"loadAdMobBanner", "loadAdMobBanner"}));
    EXPECT_EQ(engine::valueForKey(platform_->messages()[0].params.asMap(), "adUnitID").asString(), fallback);
    EXPECT_EQ(engine::valueForKey(platform_->messages()[1].params.asMap(), "adUnitID").asString(),
              "ca-app-pub-1234/5678");
}

TEST_F(AdsTest, BannerTwiceSendsTwice) {
    AdsManager::sharedManager()->showAdmobBanner();
    AdsManager::sharedManager()->showAdmobBanner();
    EXPECT_EQ(platform_->count("showBannerAd"), 2u);
}

TEST(BuildSettingsTest, EnvironmentOverridesTheBuildDefaults) {
    struct Case {
        const char* variable;
        std::string (*read)();
    };
    const Case cases[] = {{"VANTORELLE_SCORE_SERVER", &BuildSettings::scoreServerBase},
                          {"VANTORELLE_LEADERBOARD_HOST", &BuildSettings::leaderboardHostBase}};
    for (const Case& c : cases) {
        std::string fallback;
        {
            EnvironmentGuard empty(c.variable, "");
            fallback = c.read();
        }
        EXPECT_FALSE(fallback.empty()) << c.variable;
        EXPECT_NE(fallback.back(), '/') << c.variable;
        // Both trailing slashes must go while the two after http: stay.
        EnvironmentGuard set(c.variable, "http://127.0.0.1:8080//");
        EXPECT_EQ(c.read(), "http://127.0.0.1:8080") << c.variable;
    }
}

class DoubleEarningTest : public AdsTest {
protected:
    DoubleEarningHandler* handler() { return DoubleEarningHandler::getInstance(); }
};

TEST_F(DoubleEarningTest, NeedsAReadyVideo) {
    testsupport::ManualClockGuard clock;
    AdsManager::sharedManager()->videoAdsAvailable = false;
    EXPECT_FALSE(handler()->canShowPopup());
    handler()->updatePopupLastShownTime();
    // Far beyond the 300-second wait, so only the missing video can be the reason for the refusal.
    clock.clock().advanceSeconds(100000);
    EXPECT_FALSE(handler()->canShowPopup());
}

TEST_F(DoubleEarningTest, AtMostOnceEveryFiveMinutes) {
    const int64_t t = 1'400'000'000;
    testsupport::ManualClockGuard clock(t);
    AdsManager::sharedManager()->videoAdsAvailable = true;
    // Nothing stored reads as 0, which puts the last showing so far back that the first offer is
    // allowed.
    EXPECT_EQ(handler()->getLastPopupShownTime(), 0.0);
    EXPECT_TRUE(handler()->canShowPopup());
    handler()->updatePopupLastShownTime();
    EXPECT_EQ(engine::SettingsStore::getInstance().getStringForKey(SettingsKeys::DoublePopupLastShownTime),
              "1400000000.000000");
    struct Case {
        int64_t at;
        bool allowed;
    };
    // The wait must be exceeded, not just reached: 300 seconds after the showing is still refused
    // and 301 is allowed. A clock set back 1,000 seconds gives a negative elapsed time, which is
    // refused too.
    const Case cases[] = {{t, false}, {t + 300, false}, {t + 301, true}, {t - 1000, false}};
    for (const Case& c : cases) {
        clock.setSeconds(c.at);
        EXPECT_EQ(handler()->canShowPopup(), c.allowed) << c.at - t;
    }
}

TEST_F(DoubleEarningTest, DamagedTimeAllowsTheOffer) {
    testsupport::ManualClockGuard clock;
    AdsManager::sharedManager()->videoAdsAvailable = true;
    // Text that holds no number must not lock the player out of the offer.
    engine::SettingsStore::getInstance().setStringForKey(SettingsKeys::DoublePopupLastShownTime, "garbage");
    EXPECT_TRUE(handler()->canShowPopup());
}

}  // namespace
