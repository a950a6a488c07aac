#pragma once

#include <memory>
#include <string>

namespace engine {

class ScopedServices;

/// Background music and sound effects. File names are as the game gives them (e.g.
/// "Sounds/reelStop.mp3"); an implementation resolves them through the search paths.
class AudioEngine {
public:
    virtual ~AudioEngine() = default;

    /// Starts a music track, replacing the one playing.
    virtual void playBackgroundMusic(const std::string& file, bool loop) = 0;
    /// Stops the music.
    virtual void stopBackgroundMusic() = 0;
    virtual bool isBackgroundMusicPlaying() const = 0;
    /// Music volume, 0 to 1.
    virtual void setBackgroundMusicVolume(float volume) = 0;
    virtual float getBackgroundMusicVolume() const = 0;

    /// Plays an effect; returns its id (never 0).
    virtual unsigned int playEffect(const std::string& file, bool loop = false, float pitch = 1.0f,
                                    float pan = 0.0f, float gain = 1.0f) = 0;
    /// Stops one effect; unknown or finished ids (and 0) are ignored.
    virtual void stopEffect(unsigned int id) = 0;
    virtual void stopAllEffects() = 0;
    /// Effects volume, 0 to 1.
    virtual void setEffectsVolume(float volume) = 0;
    virtual float getEffectsVolume() const = 0;

private:
    friend class ScopedServices;
    /// Installs an engine (null: a new silent one); returns the previous one.
    static std::shared_ptr<AudioEngine> exchangeInstalled(std::shared_ptr<AudioEngine> engine);
    static std::shared_ptr<AudioEngine> installed();
};

/// Plays nothing but keeps the state the game can read back (volumes, whether music plays, ids).
class SilentAudioEngine : public AudioEngine {
public:
    void playBackgroundMusic(const std::string& file, bool loop) override;
    void stopBackgroundMusic() override { musicPlaying_ = false; }
    bool isBackgroundMusicPlaying() const override { return musicPlaying_; }
    void setBackgroundMusicVolume(float volume) override;
    float getBackgroundMusicVolume() const override { return musicVolume_; }
    unsigned int playEffect(const std::string& file, bool loop, float pitch, float pan, float gain) override;
    void stopEffect(unsigned int) override {}
    void stopAllEffects() override {}
    void setEffectsVolume(float volume) override;
    float getEffectsVolume() const override { return effectsVolume_; }

private:
    bool musicPlaying_ = false;
    float musicVolume_ = 1.0f;
    float effectsVolume_ = 1.0f;
    unsigned int nextId_ = 1;
};

/// The audio engine the game plays through: the installed services' (a silent one by default).
AudioEngine& audio();

}  // namespace engine
