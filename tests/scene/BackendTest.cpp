/*
 * Checks that a recording backend takes over audio, web views and drawing while it exists, and
 * that its destruction brings back what was there before. Calls go through the normal global
 * access points and are then read from the recorder. The second test covers the silent engine used
 * when no audio service is installed.
 */
#include <gtest/gtest.h>

#include "engine/scene/Audio.h"
#include "engine/scene/Director.h"
#include "engine/scene/Services.h"
#include "engine/scene/WebView.h"
#include "engine/testing/RecordingBackend.h"

namespace scenetest {
namespace {

using namespace engine;

TEST(RecordingBackend, RoutesAudioAndWebViewsWhileAliveAndRestoresAfter) {
    AudioEngine* before = &audio();
    // An unusual volume makes the later check meaningful: it shows that the earlier engine
    // returned with its state, untouched by the volume of 2.0 set on the recorder.
    audio().setEffectsVolume(0.25f);
    {
        engine::testing::RecordingBackend backend;
        EXPECT_EQ(&audio(), &backend.audio());
        EXPECT_EQ(WebView::getBackend(), &backend.webViews());
        EXPECT_EQ(Director::getInstance().getRenderBackend(), &backend.renderer());

        audio().playBackgroundMusic("Sounds/BGS3.wav", true);
        const unsigned int stop = audio().playEffect("Sounds/reelStop.mp3");
        const unsigned int payout = audio().playEffect("Sounds/payout2.mp3", false, 1.0f, 0.0f, 1.0f);
        EXPECT_NE(stop, 0u);
        EXPECT_NE(stop, payout);
        audio().stopEffect(payout);
        // Real effects get non-zero numbers, so stopping 0 must leave the other effect playing.
        audio().stopEffect(0);
        audio().setBackgroundMusicVolume(0.0f);
        audio().setEffectsVolume(2.0f);

        const auto& recorded = backend.audio();
        EXPECT_EQ(recorded.currentMusic(), "Sounds/BGS3.wav");
        EXPECT_TRUE(recorded.musicHistory().back().loop);
        EXPECT_EQ(recorded.effectFiles(),
                  (std::vector<std::string>{"Sounds/reelStop.mp3", "Sounds/payout2.mp3"}));
        EXPECT_FALSE(recorded.effect(stop)->stopped);
        EXPECT_TRUE(recorded.effect(payout)->stopped);
        EXPECT_EQ(recorded.getBackgroundMusicVolume(), 0.0f);
        EXPECT_EQ(recorded.getEffectsVolume(), 1.0f) << "volumes are clamped to 0 … 1";
        audio().stopBackgroundMusic();
        EXPECT_FALSE(audio().isBackgroundMusicPlaying());
        EXPECT_EQ(recorded.musicStops(), 1);
    }
    EXPECT_EQ(&audio(), before);
    EXPECT_EQ(audio().getEffectsVolume(), 0.25f);
    EXPECT_EQ(WebView::getBackend(), nullptr);
    EXPECT_EQ(Director::getInstance().getRenderBackend(), nullptr);
    // The engine outlives this test, so its volume goes back to full for the tests that follow.
    audio().setEffectsVolume(1.0f);
}

TEST(RecordingBackend, SilentAudioByDefaultKeepsWhatTheGameReadsBack) {
    // Copies the installed services and clears just the audio entry, leaving the others in place
    // for the scope of the test.
    Services services = ScopedServices::installed();
    services.audio = nullptr;
    ScopedServices installed(std::move(services));
    AudioEngine& silent = audio();
    EXPECT_FALSE(silent.isBackgroundMusicPlaying());
    silent.playBackgroundMusic("Sounds/EgyptMiniGame.wav", true);
    EXPECT_TRUE(silent.isBackgroundMusicPlaying());
    silent.setBackgroundMusicVolume(0.0f);
    EXPECT_EQ(silent.getBackgroundMusicVolume(), 0.0f);
    // Even without sound, two plays of one file get different numbers, so callers can tell them
    // apart.
    EXPECT_NE(silent.playEffect("Sounds/SelectSound.mp3"), silent.playEffect("Sounds/SelectSound.mp3"));
}

}  // namespace
}  // namespace scenetest
