#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/Result.h"
#include "engine/scene/Audio.h"

struct Mix_Chunk;
typedef struct _Mix_Music Mix_Music;

namespace engine::sdl {

/// The audio engine on SDL_mixer: MP3 (and WAV, OGG) music and effects found through the search
/// paths. Effects play on mixer channels and are told apart by ids; pitch is done by resampling a
/// copy of the effect, pan by the mixer's panning. A file that is missing or unreadable is logged
/// once and stays silent.
class SdlAudio : public AudioEngine {
public:
    /// Opens the default audio device (SDL_AUDIODRIVER may choose "dummy"); the failure has SDL's reason.
    static Result<std::shared_ptr<SdlAudio>> open();
    ~SdlAudio() override;
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    void playBackgroundMusic(const std::string& file, bool loop) override;
    void stopBackgroundMusic() override;
    bool isBackgroundMusicPlaying() const override;
    void setBackgroundMusicVolume(float volume) override;
    float getBackgroundMusicVolume() const override { return musicVolume_; }

    unsigned int playEffect(const std::string& file, bool loop, float pitch, float pan, float gain) override;
    void stopEffect(unsigned int id) override;
    void stopAllEffects() override;
    void setEffectsVolume(float volume) override;
    float getEffectsVolume() const override { return effectsVolume_; }

    /// Whether the effect with that id is still sounding.
    bool isEffectPlaying(unsigned int id) const;
    /// Length in seconds of what the effect plays once (after pitch), 0 for an unknown id.
    double effectSeconds(unsigned int id) const;

private:
    SdlAudio() = default;
    Mix_Chunk* chunk(const std::string& path, float pitch);
    int channelOf(unsigned int id) const;
    void applyChannelVolume(int channel);
    void refuseOnce(const std::string& file, const std::string& why);

    std::map<std::string, Mix_Music*> music_;
    std::map<std::pair<std::string, int>, Mix_Chunk*> chunks_;
    std::set<std::string> refused_;
    struct Channel {
        unsigned int id = 0;
        float gain = 1.0f;
        Mix_Chunk* chunk = nullptr;
    };
    std::vector<Channel> channels_;
    float musicVolume_ = 1.0f;
    float effectsVolume_ = 1.0f;
    unsigned int nextId_ = 1;
    int frequency_ = 0;
    unsigned short format_ = 0;
    int outputChannels_ = 0;
};

}  // namespace engine::sdl
