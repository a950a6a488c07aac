// SDL_mixer audio on the dummy driver: music and effects found through the search paths, effect
// ids, pitch, volumes, and silence (logged once) for sounds that are missing or broken.

#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/base/Log.h"
#include "engine/sdl/SdlAudio.h"
#include "support/SdlFixture.h"

namespace {

// A mono 16-bit WAV file of a sine tone.
std::string toneWav(double seconds, int rate = 22050) {
    const auto frames = static_cast<uint32_t>(seconds * rate);
    std::string bytes;
    auto u32 = [&bytes](uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    auto u16 = [&bytes](uint16_t v) {
        bytes.push_back(static_cast<char>(v & 0xFF));
        bytes.push_back(static_cast<char>(v >> 8));
    };
    bytes += "RIFF";
    u32(36 + frames * 2);
    bytes += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(1);
    u32(static_cast<uint32_t>(rate));
    u32(static_cast<uint32_t>(rate) * 2);
    u16(2);
    u16(16);
    bytes += "data";
    u32(frames * 2);
    for (uint32_t i = 0; i < frames; ++i)
        u16(static_cast<uint16_t>(static_cast<int16_t>(8000 * std::sin(i * 2 * M_PI * 440.0 / rate))));
    return bytes;
}

std::size_t linesNaming(const engine::LogCapture& log, const std::string& name) {
    return static_cast<std::size_t>(
        std::count_if(log.lines().begin(), log.lines().end(),
                      [&](const std::string& line) { return line.find(name) != std::string::npos; }));
}

class AudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        sdltest::startSdl();
        savedPaths_ = engine::FileUtils::getInstance().getSearchPaths();
        savedRoot_ = engine::FileUtils::getInstance().getResourceRoot();
        engine::FileUtils::getInstance().setResourceRoot(VANTORELLE_RESOURCES_DIR);
        engine::FileUtils::getInstance().setSearchPaths({folder_.path(), "Graphics"});
        folder_.write("tone.wav", toneWav(2.0));
        folder_.write("short.wav", toneWav(0.2));
        auto opened = engine::sdl::SdlAudio::open();
        ASSERT_TRUE(opened) << opened.error();
        audio_ = opened.value();
    }
    void TearDown() override {
        audio_.reset();
        engine::FileUtils::getInstance().setSearchPaths(savedPaths_);
        engine::FileUtils::getInstance().setResourceRoot(savedRoot_);
    }

    testsupport::TempDir folder_;
    std::shared_ptr<engine::sdl::SdlAudio> audio_;
    std::vector<std::string> savedPaths_;
    std::string savedRoot_;
};

TEST_F(AudioTest, MusicFromTheResourcesPlaysAndIsReplacedAndStopped) {
    audio_->playBackgroundMusic("Sounds/BGS1.wav", true);
    EXPECT_TRUE(audio_->isBackgroundMusicPlaying());
    audio_->playBackgroundMusic("tone.wav", false);
    EXPECT_TRUE(audio_->isBackgroundMusicPlaying());
    audio_->stopBackgroundMusic();
    EXPECT_FALSE(audio_->isBackgroundMusicPlaying());
}

TEST_F(AudioTest, MusicFadesInAndOutInsteadOfStartingAndStoppingHard) {
    audio_->playBackgroundMusic("Sounds/BGS1.wav", true);
    EXPECT_EQ(Mix_FadingMusic(), MIX_FADING_IN);
    audio_->stopBackgroundMusic();
    // Still sounding while it fades, though stopped for the game.
    EXPECT_EQ(Mix_FadingMusic(), MIX_FADING_OUT);
    EXPECT_FALSE(audio_->isBackgroundMusicPlaying());
    // A new track does not wait for the old one to fade.
    audio_->playBackgroundMusic("tone.wav", false);
    EXPECT_TRUE(audio_->isBackgroundMusicPlaying());
    EXPECT_EQ(Mix_FadingMusic(), MIX_FADING_IN);
}

TEST_F(AudioTest, MissingMusicIsLoggedOnceAndSilencesTheTrackItReplaces) {
    engine::LogCapture log;
    audio_->playBackgroundMusic("tone.wav", true);
    ASSERT_TRUE(audio_->isBackgroundMusicPlaying());
    audio_->playBackgroundMusic("Sounds/nothing.mp3", true);
    EXPECT_FALSE(audio_->isBackgroundMusicPlaying());
    audio_->playBackgroundMusic("Sounds/nothing.mp3", true);
    EXPECT_EQ(linesNaming(log, "Sounds/nothing.mp3"), 1u);
}

TEST_F(AudioTest, EffectsHaveTheirOwnIdsAndStopOneAtATime) {
    const unsigned int first = audio_->playEffect("tone.wav", true, 1.0f, 0.0f, 1.0f);
    const unsigned int second = audio_->playEffect("Sounds/reelStop.mp3", true, 1.0f, -0.5f, 0.5f);
    const unsigned int third = audio_->playEffect("tone.wav", true, 1.0f, 0.5f, 1.0f);
    EXPECT_NE(first, 0u);
    EXPECT_NE(first, second);
    EXPECT_NE(second, third);
    EXPECT_NE(first, third);
    EXPECT_TRUE(audio_->isEffectPlaying(first));
    EXPECT_TRUE(audio_->isEffectPlaying(second)) << "MP3 effects decode";
    EXPECT_TRUE(audio_->isEffectPlaying(third));

    audio_->stopEffect(second);
    EXPECT_TRUE(audio_->isEffectPlaying(first));
    EXPECT_FALSE(audio_->isEffectPlaying(second));
    EXPECT_TRUE(audio_->isEffectPlaying(third));
    // Ids that name nothing are ignored.
    audio_->stopEffect(0);
    audio_->stopEffect(second);
    audio_->stopEffect(third + 1000);
    EXPECT_TRUE(audio_->isEffectPlaying(first));

    audio_->stopAllEffects();
    EXPECT_FALSE(audio_->isEffectPlaying(first));
    EXPECT_FALSE(audio_->isEffectPlaying(third));
}

TEST_F(AudioTest, MoreEffectsThanChannelsStillPlay) {
    std::vector<unsigned int> ids;
    for (int i = 0; i < 40; ++i) ids.push_back(audio_->playEffect("tone.wav", true, 1.0f, 0.0f, 1.0f));
    EXPECT_TRUE(
        std::all_of(ids.begin(), ids.end(), [&](unsigned int id) { return audio_->isEffectPlaying(id); }));
}

TEST_F(AudioTest, MissingOrBrokenEffectIsSilentLoggedOnceAndStillGetsAnId) {
    folder_.write("broken.mp3", "not a sound at all");
    engine::LogCapture log;
    for (const char* name : {"Sounds/absent.mp3", "broken.mp3"}) {
        const unsigned int a = audio_->playEffect(name, false, 1.0f, 0.0f, 1.0f);
        const unsigned int b = audio_->playEffect(name, false, 1.0f, 0.0f, 1.0f);
        EXPECT_NE(a, 0u);
        EXPECT_NE(a, b);
        EXPECT_FALSE(audio_->isEffectPlaying(a));
        EXPECT_EQ(linesNaming(log, name), 1u) << name;
    }
}

TEST_F(AudioTest, PitchPlaysTheEffectFasterOrSlower) {
    const unsigned int plain = audio_->playEffect("tone.wav", true, 1.0f, 0.0f, 1.0f);
    const unsigned int high = audio_->playEffect("tone.wav", true, 2.0f, 0.0f, 1.0f);
    const unsigned int low = audio_->playEffect("tone.wav", true, 0.5f, 0.0f, 1.0f);
    const double seconds = audio_->effectSeconds(plain);
    EXPECT_NEAR(seconds, 2.0, 0.05);
    EXPECT_NEAR(audio_->effectSeconds(high), seconds / 2, 0.02);
    EXPECT_NEAR(audio_->effectSeconds(low), seconds * 2, 0.05);
}

TEST_F(AudioTest, VolumesStayBetweenZeroAndOne) {
    struct Case {
        float asked, kept;
    };
    for (const Case& c : {Case{0.25f, 0.25f}, Case{1.5f, 1.0f}, Case{-0.5f, 0.0f}, Case{1.0f, 1.0f}}) {
        audio_->setBackgroundMusicVolume(c.asked);
        audio_->setEffectsVolume(c.asked);
        EXPECT_FLOAT_EQ(audio_->getBackgroundMusicVolume(), c.kept);
        EXPECT_FLOAT_EQ(audio_->getEffectsVolume(), c.kept);
    }
}

}  // namespace
