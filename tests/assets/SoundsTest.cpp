/*
 * Checks the built sounds by decoding them with the sox command, which must be installed, and
 * measuring the samples. The required names join a fixed list with the sounds named in the machine
 * files. Each file must exist, match its extension and be audible; the looping tracks must also
 * differ from one another and join end to start cleanly. Every measure relies on decode's mono
 * 44100 Hz samples, so sample counts translate directly into time. The last test checks the font
 * files instead.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BuiltResources.h"

namespace {
namespace fs = std::filesystem;
using namespace assettest;

std::string soundPath(const std::string& name) {
    return resources() + "/Graphics/" + name;
}

// The sounds the game plays by name, and every sound a machine's symbols name.
std::vector<std::string> requiredSounds() {
    std::vector<std::string> names{
        "Sounds/reelStop.mp3",    "Sounds/payout0.mp3",       "Sounds/payout1.mp3",
        "Sounds/payout2.mp3",     "Sounds/payout3.mp3",       "Sounds/jackpot.mp3",
        "Sounds/nudge1.mp3",      "Sounds/nudge2.mp3",        "Sounds/3hourWin.mp3",
        "Sounds/SelectSound.mp3", "Sounds/EgyptMiniGame.wav", "Sounds/WheelSpinSound.wav"};
    for (int k = 1; k <= 6; ++k) names.push_back("Sounds/BGS" + std::to_string(k) + ".wav");
    for (const char* prefix : kMachines) {
        for (const std::string& sound : symbolSounds(prefix)) names.push_back("Sounds/" + sound + ".mp3");
    }
    return names;
}

// Decodes an MP3 with sox into mono 16-bit samples at 44100 Hz.
std::vector<int16_t> decode(const std::string& path) {
    std::string raw;
    const int status =
        runCommand("sox '" + path + "' -t raw -r 44100 -e signed -b 16 -c 1 - 2>/dev/null", raw);
    // This records a failure without returning, as fatal assertions need a void function. The
    // callers assert a minimum length, which stops them if nothing was decoded.
    EXPECT_EQ(status, 0) << path << " does not decode";
    // Two bytes make one sample; rounding down drops an odd last byte and keeps the copy within
    // both buffers.
    std::vector<int16_t> samples(raw.size() / 2);
    std::memcpy(samples.data(), raw.data(), samples.size() * 2);
    return samples;
}

// Root mean square of a stretch of samples as a share of full scale, where a constant 3277 gives
// about 0.1.
double rms(const std::vector<int16_t>& samples, std::size_t from, std::size_t count) {
    double sum = 0;
    for (std::size_t i = from; i < from + count && i < samples.size(); ++i)
        sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / std::max<std::size_t>(count, 1)) / 32768.0;
}

TEST(AssetSounds, EverySoundTheGameNamesExistsAndDecodesToSound) {
    const auto names = requiredSounds();
    // Eighteen names are fixed; the other five ask for an average of one symbol sound per machine.
    ASSERT_GE(names.size(), 18u + 5u);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(fs::is_regular_file(soundPath(name)));
        std::string info;
        ASSERT_EQ(runCommand("sox --i -t '" + soundPath(name) + "'", info), 0);
        // The type sox reports is compared with the extension, which exposes a file saved in one
        // format under another's name.
        EXPECT_EQ(info.substr(0, 3), name.substr(name.size() - 3));
        const std::vector<int16_t> samples = decode(soundPath(name));
        ASSERT_GT(samples.size(), 44100u / 20) << "shorter than 50 ms";
        EXPECT_LT(samples.size(), 44100u * 12) << "longer than 12 s";
        EXPECT_GT(rms(samples, 0, samples.size()), 0.01) << "nearly silent";
    }
}

TEST(AssetSounds, SpinMusicTracksAreDistinctLoopsThatDoNotFadeOut) {
    std::vector<std::vector<int16_t>> tracks;
    for (int k = 1; k <= 6; ++k) {
        tracks.push_back(decode(soundPath("Sounds/BGS" + std::to_string(k) + ".wav")));
        const std::vector<int16_t>& t = tracks.back();
        ASSERT_GT(t.size(), 44100u * 2) << "BGS" << k << " is shorter than two seconds";
        // A loop runs on at its end as at its start; a one-shot would trail off into silence.
        const std::size_t window = 44100 / 10;
        // The window is 4410 samples, a tenth of a second. The length check above keeps the
        // subtraction from wrapping below zero.
        EXPECT_GT(rms(t, t.size() - window, window), 0.01) << "BGS" << k << " fades out";
        EXPECT_GT(rms(t, window, window), 0.01) << "BGS" << k << " starts silent";
    }
    for (std::size_t a = 0; a < tracks.size(); ++a) {
        for (std::size_t b = a + 1; b < tracks.size(); ++b) {
            const std::size_t n = std::min(tracks[a].size(), tracks[b].size());
            double difference = 0;
            for (std::size_t i = 0; i < n; ++i) difference += std::fabs(double(tracks[a][i]) - tracks[b][i]);
            // The mean gap between paired samples must exceed 2 percent of full scale, about 655
            // steps, over the length both tracks share.
            EXPECT_GT(difference / n / 32768.0, 0.02)
                << "BGS" << a + 1 << " and BGS" << b + 1 << " sound alike";
        }
    }
}

TEST(AssetSounds, LoopsJoinTheirEndToTheirStartWithoutAGapOrAClick) {
    std::vector<std::string> loops{"Sounds/EgyptMiniGame.wav", "Sounds/WheelSpinSound.wav"};
    for (int k = 1; k <= 6; ++k) loops.push_back("Sounds/BGS" + std::to_string(k) + ".wav");
    for (const std::string& name : loops) {
        SCOPED_TRACE(name);
        const std::vector<int16_t> t = decode(soundPath(name));
        ASSERT_GE(t.size(), 44100u / 2);
        // Padding shows as a quiet run at either end; 1 ms of quiet is already a gap one hears.
        auto quiet = [](int16_t s) { return std::abs(s) < 30; };
        std::size_t lead = 0, trail = 0;
        while (lead < t.size() && quiet(t[lead])) ++lead;
        while (trail < t.size() && quiet(t[t.size() - 1 - trail])) ++trail;
        // At 44100 Hz, 44 samples last about 1 ms. Both ends count together because they meet when
        // the track repeats.
        EXPECT_LT(lead + trail, 44u) << lead << " quiet samples at the start, " << trail << " at the end";
        // Across the loop point the wave moves no further than it does between its own samples.
        int steepest = 0;
        // The track's own largest step is the yardstick, so a sharp sound may jump further at the
        // join than a smooth one.
        for (std::size_t i = 1; i < t.size(); ++i) steepest = std::max(steepest, std::abs(t[i] - t[i - 1]));
        EXPECT_LE(std::abs(t.front() - t.back()), steepest);
    }
}

TEST(AssetSounds, TheGamesFontIsATrueTypeFile) {
    for (const char* font : {"AgencyFB-Bold.ttf", "Roboto-Black.ttf"}) {
        std::ifstream in(resources() + "/Graphics/data/fonts/" + font, std::ios::binary);
        ASSERT_TRUE(in) << font;
        char magic[4] = {};
        in.read(magic, 4);
        // The explicit length is needed because the signature begins with a zero byte, which would
        // otherwise end the string at once.
        EXPECT_EQ(std::string(magic, 4), std::string("\0\1\0\0", 4)) << font << " is not a TrueType font";
    }
}

}  // namespace
