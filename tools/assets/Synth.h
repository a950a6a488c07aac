#pragma once

// A small synthesiser for the game's sounds: notes of simple instruments (oscillators, noise, plucked
// strings, FM bells) with envelopes, pitch sweeps and filters, mixed in stereo through an echo and a
// reverb. A looping score is rendered three times over and its middle pass kept, so echo and reverb tails
// run across the loop point exactly as they would while it repeats.

#include <string>
#include <vector>

#include "engine/base/Result.h"

namespace assets {

enum class Wave { Sine, Triangle, Square, Saw, Noise, Pluck, Fm };

struct Instrument {
    Wave wave = Wave::Sine;
    double attack = 0.005, decay = 0.1, sustain = 0.7, release = 0.08;  // seconds, level
    double gain = 0.5;
    double lowpass = 0;     // Hz, 0 = open
    double lowpassEnd = 0;  // Hz at the end of the note (sweeps from lowpass), 0 = fixed
    double highpass = 0;    // Hz, 0 = none
    double glide = 1;       // pitch factor reached at the end of the note (exponential sweep)
    double vibratoDepth = 0, vibratoRate = 5;  // semitones, Hz
    double detune = 0;                         // cents of a second, detuned oscillator (0 = none)
    double pulseWidth = 0.5;
    double fmRatio = 2, fmIndex = 3, fmDecay = 0.3;  // modulator ratio, index, seconds for the index to fall
    double pluckDamping = 0.996;
    double pan = 0;    // -1 left … 1 right
    double drive = 0;  // soft clipping amount, 0 = clean
};

struct Note {
    int instrument = 0;
    double start = 0, duration = 0.1;  // seconds
    double frequency = 440;
    double velocity = 1;
};

struct Score {
    std::vector<Instrument> instruments;
    std::vector<Note> notes;
    double length = 0;  // seconds; for a loop, its period
    bool loop = false;
    double peakDb = -1;  // the mix is scaled to this peak
    double reverbMix = 0, reverbRoom = 0.5;
    double echoTime = 0, echoFeedback = 0, echoMix = 0;
    double fadeOut = 0.01;  // seconds at the end of a one-shot
};

/// Renders the score to interleaved stereo samples at 44100 Hz.
std::vector<float> renderScore(const Score& score);

/// Writes interleaved stereo samples as a 16-bit WAV file.
engine::Status writeWav(const std::vector<float>& samples, const std::string& path);

}  // namespace assets
