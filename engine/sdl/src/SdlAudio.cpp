/*
 * Plays background music and sound effects through an SDL_mixer library that is loaded at run time
 * and called through mix(). open() must succeed first: it starts SDL audio, MP3 support and the
 * device, and the destructor takes them down in reverse. Files are resolved along the search
 * paths, decoded once and kept in music_ and chunks_ until the object goes. Each effect gets an
 * id, and channels_ remembers which id and chunk a mixer channel was last given, so later calls
 * can tell whether that sound is still the one playing. A file that cannot play is logged once and
 * stays silent, without an error for the caller.
 */
#include "engine/sdl/SdlAudio.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <dlfcn.h>
#endif

#include "SdlMixer.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"

namespace engine::sdl {
namespace {

// Channels asked for at opening; playEffect() doubles the number when all are busy.
constexpr int kChannels = 32;

// Loaded by open() before any SdlAudio exists.
const MixerLibrary& mix() {
    // Dereferenced without a check, so nothing may call this until loadMixer() has succeeded in
    // open().
    return *loadMixer(nullptr);
}
// Music comes and goes over this long instead of starting and stopping hard.
constexpr int kMusicFadeMs = 400;

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
// Must keep the exact parameter list of the Handler type below, since ALSA calls it through that
// pointer.
void ignoreAlsa(const char*, int, const char*, int, const char*, ...) {}

// ALSA prints lines of its own for a device it cannot open; the one line of the caller says it all.
// The library SDL loads is the one loaded here, so its handler is set before SDL opens it.
void quietAlsa() {
    // Set before the attempt, so a machine without the library is tried once and not at every
    // open().
    static bool done = false;
    if (done) return;
    done = true;
    // The handle is not closed: the library has to stay loaded for the handler to remain in place
    // when SDL opens the device.
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!alsa) return;
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"))) set(&ignoreAlsa);
}
#else
void quietAlsa() {}
#endif
// Doubling from 32 gives 64 and then 128, where playEffect() stops growing and drops the sound
// instead.
constexpr int kMostChannels = 128;
#ifdef __EMSCRIPTEN__
// The browser's audio callback runs on the page's thread, between frames; it needs the longer buffer.
constexpr int kBufferFrames = 2048;
#else
constexpr int kBufferFrames = 512;
#endif

// Turns a 0 to 1 volume into the mixer's integer steps, so 0.5 becomes 64 of 128. The argument
// must be finite; callers pass it through clampUnit() or check the gain first.
int mixVolume(float volume) {
    return std::clamp(static_cast<int>(std::lround(volume * MIX_MAX_VOLUME)), 0, MIX_MAX_VOLUME);
}

// NaN and infinities become full volume, because std::clamp would let a NaN through.
float clampUnit(float value) {
    return std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 1.0f;
}

// A copy of the chunk played `pitch` times faster, by linear interpolation between frames.
template <typename Sample>
Mix_Chunk* resampled(const Mix_Chunk* source, int channels, double pitch) {
    // A frame is one sample for each channel, so 16-bit stereo has 4 bytes; working in whole
    // frames keeps left and right from swapping.
    const std::size_t frameBytes = sizeof(Sample) * static_cast<std::size_t>(channels);
    const std::size_t frames = source->alen / frameBytes;
    if (frames < 2) return nullptr;
    // Twice the pitch halves the length: 1000 frames at 2.0 give 500, at 0.5 they give 2000.
    const auto outFrames = static_cast<std::size_t>(static_cast<double>(frames) / pitch);
    if (outFrames < 1) return nullptr;
    auto* out = static_cast<Sample*>(SDL_malloc(outFrames * frameBytes));
    if (!out) return nullptr;
    const auto* in = reinterpret_cast<const Sample*>(source->abuf);
    for (std::size_t i = 0; i < outFrames; ++i) {
        const double at = static_cast<double>(i) * pitch;
        // At pitch 0.5, output frame 3 lies at 1.5, so it is half of source frame 1 and half of
        // frame 2. The limits keep both reads inside the source, and the last frame blends with
        // itself.
        const std::size_t a = std::min(static_cast<std::size_t>(at), frames - 1);
        const std::size_t b = std::min(a + 1, frames - 1);
        const double t = at - static_cast<double>(a);
        for (int c = 0; c < channels; ++c) {
            const double value = static_cast<double>(in[a * channels + c]) * (1.0 - t) +
                                 static_cast<double>(in[b * channels + c]) * t;
            out[i * channels + c] = static_cast<Sample>(value);
        }
    }
    // Allocated with SDL's allocator, like the samples, because FreeChunk later releases both.
    auto* chunk = static_cast<Mix_Chunk*>(SDL_malloc(sizeof(Mix_Chunk)));
    if (!chunk) {
        SDL_free(out);
        return nullptr;
    }
    // Tells the mixer that the chunk owns its samples, so FreeChunk releases abuf too.
    chunk->allocated = 1;
    chunk->abuf = reinterpret_cast<Uint8*>(out);
    chunk->alen = static_cast<Uint32>(outFrames * frameBytes);
    chunk->volume = MIX_MAX_VOLUME;
    return chunk;
}

}  // namespace

Result<std::shared_ptr<SdlAudio>> SdlAudio::open() {
    using R = Result<std::shared_ptr<SdlAudio>>;
    std::string missing;
    if (!loadMixer(&missing)) return R::failure("audio: " + missing);
    // Has to come before SDL_InitSubSystem, which may already make ALSA print.
    quietAlsa();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return R::failure(std::string("audio: cannot start SDL audio: ") + SDL_GetError());
    // Init returns the formats that are ready, so the MP3 bit is tested rather than the whole
    // value.
    if ((mix().Init(MIX_INIT_MP3) & MIX_INIT_MP3) == 0) {
        // The reason is copied before the clean-up calls, which could replace the error text.
        const std::string reason = Mix_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return R::failure("audio: SDL_mixer has no MP3 support: " + reason);
    }
    // A short buffer (about 12 ms on the desktop): a reel's stop sound is heard with the stop.
    if (mix().OpenAudio(MIX_DEFAULT_FREQUENCY, MIX_DEFAULT_FORMAT, 2, kBufferFrames) != 0) {
        const std::string reason = Mix_GetError();
        mix().Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return R::failure("audio: cannot open the audio device: " + reason);
    }
    std::shared_ptr<SdlAudio> audio(new SdlAudio());
    // The device may run with other values than requested; chunk() and effectSeconds() depend on
    // the actual ones.
    mix().QuerySpec(&audio->frequency_, &audio->format_, &audio->outputChannels_);
    // Sized by what the mixer really allocated, so that a channel number can index channels_
    // directly.
    audio->channels_.resize(static_cast<std::size_t>(mix().AllocateChannels(kChannels)));
    return R::success(std::move(audio));
}

SdlAudio::~SdlAudio() {
    // Playback stops before the chunks and tracks are freed, as the mixer reads from them while
    // playing, and the device closes after that.
    mix().HaltChannel(-1);
    mix().HaltMusic();
    for (auto& [key, chunk] : chunks_) mix().FreeChunk(chunk);
    for (auto& [path, music] : music_) mix().FreeMusic(music);
    mix().CloseAudio();
    mix().Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlAudio::refuseOnce(const std::string& file, const std::string& why) {
    // Keyed by file name alone: a second failure of the same file is not logged, even for another
    // reason.
    if (refused_.insert(file).second) log("Sound %s: %s; it stays silent", file.c_str(), why.c_str());
}

void SdlAudio::playBackgroundMusic(const std::string& file, bool loop) {
    // A new track replaces the old even when it cannot play.
    mix().HaltMusic();
    const std::string path = FileUtils::getInstance().fullPathForFilename(file);
    if (path.empty()) {
        refuseOnce(file, "not found along the search paths");
        return;
    }
    Mix_Music* music = nullptr;
    // Cached by resolved path, so two names leading to one file share the decoded track.
    if (auto found = music_.find(path); found != music_.end()) {
        music = found->second;
    } else {
        music = mix().LoadMUS(path.c_str());
        if (!music) {
            refuseOnce(file, std::string("cannot be decoded (") + Mix_GetError() + ")");
            return;
        }
        music_[path] = music;
    }
    mix().VolumeMusic(mixVolume(musicVolume_));
    // For music the count is the number of times to play, so 1 is once; for effects it is the
    // number of repeats, so once is 0.
    if (mix().FadeInMusic(music, loop ? -1 : 1, kMusicFadeMs) != 0)
        refuseOnce(file, std::string("cannot play (") + Mix_GetError() + ")");
}

void SdlAudio::stopBackgroundMusic() {
    // A second stop during the fade does nothing, so the fade is not started over.
    if (mix().PlayingMusic() && mix().FadingMusic() != MIX_FADING_OUT) mix().FadeOutMusic(kMusicFadeMs);
}

bool SdlAudio::isBackgroundMusicPlaying() const {
    // Music fading out has been stopped as far as the game is concerned.
    return mix().PlayingMusic() != 0 && mix().FadingMusic() != MIX_FADING_OUT;
}

void SdlAudio::setBackgroundMusicVolume(float volume) {
    musicVolume_ = clampUnit(volume);
    mix().VolumeMusic(mixVolume(musicVolume_));
}

Mix_Chunk* SdlAudio::chunk(const std::string& path, float pitch) {
    // Pitch is rounded to hundredths, which bounds the number of copies kept and gives a key that
    // compares exactly: 1.004 becomes 100 and uses the plain chunk, 1.257 becomes 126.
    const int pitchKey = static_cast<int>(std::lround(pitch * 100.0f));
    const auto key = std::make_pair(path, pitchKey);
    if (auto found = chunks_.find(key); found != chunks_.end()) return found->second;
    Mix_Chunk* made = nullptr;
    if (pitchKey == 100) {
        // The final 1 makes the mixer close the file stream, whether or not decoding works.
        made = mix().LoadWAV_RW(SDL_RWFromFile(path.c_str(), "rb"), 1);
    } else if (Mix_Chunk* plain = chunk(path, 1.0f)) {
        const double rate = pitchKey / 100.0;
        switch (format_) {
            case AUDIO_S16SYS:
                made = resampled<int16_t>(plain, outputChannels_, rate);
                break;
            case AUDIO_S32SYS:
                made = resampled<int32_t>(plain, outputChannels_, rate);
                break;
            case AUDIO_F32SYS:
                made = resampled<float>(plain, outputChannels_, rate);
                break;
            default:
                made = nullptr;
        }
        // Formats not handled here play at their own pitch.
        if (!made) return plain;
    }
    if (made) chunks_[key] = made;
    return made;
}

unsigned int SdlAudio::playEffect(const std::string& file, bool loop, float pitch, float pan, float gain) {
    unsigned int id = nextId_++;
    // Zero is skipped on wrap-around because channelOf() treats it as no effect.
    if (nextId_ == 0) nextId_ = 1;
    const std::string path = FileUtils::getInstance().fullPathForFilename(file);
    if (path.empty()) {
        refuseOnce(file, "not found along the search paths");
        return id;
    }
    if (!std::isfinite(pitch) || pitch <= 0.0f) pitch = 1.0f;
    // Limits the copy to between a quarter and four times the length of the original.
    Mix_Chunk* sound = chunk(path, std::clamp(pitch, 0.25f, 4.0f));
    if (!sound) {
        refuseOnce(file, std::string("cannot be decoded (") + Mix_GetError() + ")");
        return id;
    }
    int channel = mix().PlayChannelTimed(-1, sound, loop ? -1 : 0, -1);
    // With 32 busy channels this grows to 64 and tries once more; the sounds already playing keep
    // their channels.
    if (channel < 0 && static_cast<int>(channels_.size()) < kMostChannels) {
        channels_.resize(
            static_cast<std::size_t>(mix().AllocateChannels(static_cast<int>(channels_.size()) * 2)));
        channel = mix().PlayChannelTimed(-1, sound, loop ? -1 : 0, -1);
    }
    if (channel < 0 || channel >= static_cast<int>(channels_.size())) {
        log("Sound %s: no free channel (%s)", file.c_str(), Mix_GetError());
        return id;
    }
    // Recorded before the volume is applied, as applyChannelVolume() reads the gain from here.
    channels_[static_cast<std::size_t>(channel)] =
        Channel{id, std::isfinite(gain) ? std::max(gain, 0.0f) : 1.0f, sound};
    applyChannelVolume(channel);
    const float p = std::isfinite(pan) ? std::clamp(pan, -1.0f, 1.0f) : 0.0f;
    // Panning only lowers the far side: at 0.5 the left gets 128 and the right stays at 255. In
    // the middle both are 255, which also clears the panning of the channel's previous sound.
    mix().SetPanning(channel, static_cast<Uint8>(std::lround(255 * std::min(1.0f, 1.0f - p))),
                     static_cast<Uint8>(std::lround(255 * std::min(1.0f, 1.0f + p))));
    return id;
}

int SdlAudio::channelOf(unsigned int id) const {
    if (id == 0) return -1;
    for (std::size_t c = 0; c < channels_.size(); ++c) {
        const int channel = static_cast<int>(c);
        // A channel that finished may have been reused: it must still play this id's sound.
        if (channels_[c].id == id && mix().Playing(channel) && mix().GetChunk(channel) == channels_[c].chunk)
            return channel;
    }
    return -1;
}

// The product is capped, not the gain, so a gain above 1 can offset a low effects volume: 2.0 at
// 0.4 plays at 0.8.
void SdlAudio::applyChannelVolume(int channel) {
    const Channel& state = channels_[static_cast<std::size_t>(channel)];
    mix().Volume(channel, mixVolume(std::min(1.0f, state.gain * effectsVolume_)));
}

void SdlAudio::stopEffect(unsigned int id) {
    const int channel = channelOf(id);
    if (channel < 0) return;
    mix().HaltChannel(channel);
    channels_[static_cast<std::size_t>(channel)].id = 0;
}

void SdlAudio::stopAllEffects() {
    mix().HaltChannel(-1);
    for (Channel& channel : channels_) channel.id = 0;
}

void SdlAudio::setEffectsVolume(float volume) {
    effectsVolume_ = clampUnit(volume);
    // Idle channels are set too, which is harmless as playEffect() sets the volume again for each
    // new sound.
    for (std::size_t c = 0; c < channels_.size(); ++c) applyChannelVolume(static_cast<int>(c));
}

bool SdlAudio::isEffectPlaying(unsigned int id) const {
    return channelOf(id) >= 0;
}

// The length of one pass as played, pitch included, because the chunk is the resampled one. At
// 44100 Hz in 16-bit stereo, 176400 bytes are 44100 frames, or 1 second. An id that no longer
// plays gives 0.
double SdlAudio::effectSeconds(unsigned int id) const {
    const int channel = channelOf(id);
    if (channel < 0 || frequency_ <= 0 || outputChannels_ <= 0) return 0.0;
    const Mix_Chunk* sound = channels_[static_cast<std::size_t>(channel)].chunk;
    const double bytesPerFrame = static_cast<double>(SDL_AUDIO_BITSIZE(format_) / 8) * outputChannels_;
    return static_cast<double>(sound->alen) / bytesPerFrame / frequency_;
}

}  // namespace engine::sdl
