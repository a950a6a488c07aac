/*
 * Renders a score to stereo samples and writes them as a WAV file. renderScore has renderNote make
 * each note as a mono buffer, pans it into one shared mix, then runs echo and reverb over the
 * whole mix before cutting it to length and scaling its peak. Times are in seconds until they are
 * multiplied by the sample rate, and buffers hold left and right samples in turn, so frame i sits
 * at 2i and 2i + 1. Noise comes from seeds counted up per note, so the same score gives the same
 * sound.
 */
#include "Synth.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>

namespace assets {
using engine::Status;

namespace {

// writeWav puts 44100 in the header as a literal and the reverb's delays are counted in samples,
// so a change of rate has to reach all three.
constexpr double kRate = 44100.0;
constexpr double kPi = 3.14159265358979323846;

// Deterministic noise, so a rebuild makes the same file.
struct Noise {
    uint32_t state;
    // Multiplying spreads neighbouring seeds far apart. The added constant keeps seed 0 from
    // giving state 0, which the shifts below could never leave.
    explicit Noise(uint32_t seed) : state(seed * 2654435761u + 12345u) {}
    double next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // Dividing by 2 to the 31st and subtracting 1 maps the 32-bit state to the range from -1
        // up to just under 1.
        return static_cast<double>(state) / 2147483648.0 - 1.0;
    }
};

// Correction for a waveform's jump, spread over one sample on each side to reduce aliasing. t is
// the phase in cycles and dt the step per sample. At t = 0 it returns -1, which lifts a saw from
// -1 to 0, the middle of its jump.
double polyBlep(double t, double dt) {
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

double envelope(const Instrument& in, double t, double duration) {
    // Level while the note is held. A zero attack starts at full level, and after the decay time
    // under 1% of the way down to the sustain level is left (e to the -5).
    auto held = [&](double at) {
        if (at < in.attack) return in.attack > 0 ? at / in.attack : 1.0;
        const double d = std::max(in.decay, 1e-4);
        return in.sustain + (1.0 - in.sustain) * std::exp(-5.0 * (at - in.attack) / d);
    };
    if (t < duration) return held(t);
    const double r = std::max(in.release, 1e-3);
    const double since = t - duration;
    if (since >= r) return 0.0;
    // Release starts from the level actually reached: a note of 0.05 s with a 0.1 s attack falls
    // from 0.5. The exponential alone would stop at about 2%, so the linear factor brings it to
    // exactly zero.
    return held(duration) * std::exp(-4.0 * since / r) * (1.0 - since / r);
}

struct OnePole {
    double y = 0;
    double run(double x, double cutoff) {
        // The cutoff is capped at 45% of the sample rate, 19845 Hz. The state y carries over from
        // sample to sample, so every filter stage needs its own object.
        const double a = 1.0 - std::exp(-2.0 * kPi * std::min(cutoff, kRate * 0.45) / kRate);
        y += a * (x - y);
        return y;
    }
};

std::vector<float> renderNote(const Instrument& in, const Note& note, uint32_t seed) {
    // The same minimum release as in envelope, so the buffer is long enough for the whole fall to
    // zero.
    const double total = note.duration + std::max(in.release, 1e-3);
    const std::size_t count = static_cast<std::size_t>(total * kRate) + 1;
    std::vector<float> out(count);
    Noise noise(seed);
    // Phases count cycles from 0 to 1, not radians.
    double phase = 0, phase2 = 0, modPhase = 0;
    OnePole lp1, lp2, hp;
    // Plucked string: a delay line of one period, tuned by an all-pass for the fraction.
    std::vector<double> line;
    double apCoef = 0, apX = 0, apY = 0;
    std::size_t lineAt = 0;
    if (in.wave == Wave::Pluck) {
        // Example at 440 Hz: the period is 100.227 samples, less 0.5 is 99.727, so the line holds
        // 99 and the fraction 0.727 gives an all-pass coefficient of 0.158. The floor of 20 Hz
        // limits the length of the line.
        const double period = kRate / std::max(note.frequency, 20.0);
        const std::size_t n = std::max<std::size_t>(2, static_cast<std::size_t>(period - 0.5));
        const double frac = period - 0.5 - static_cast<double>(n);
        apCoef = (1.0 - frac) / (1.0 + frac);
        line.resize(n);
        OnePole soft;
        // The string starts as noise low-passed at six times the pitch, so higher notes start
        // brighter.
        for (double& v : line) v = soft.run(noise.next(), note.frequency * 6.0);
    }
    for (std::size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / kRate;
        // Reaches 1 at the note's end and stays there, so pitch and filter sweeps hold their final
        // value through the release.
        const double progress = std::min(t / std::max(note.duration, 1e-4), 1.0);
        // An exponential sweep: a glide of 0.5 ends an octave lower and is at 0.707 of the pitch
        // halfway.
        double freq = note.frequency * std::pow(in.glide, progress);
        if (in.vibratoDepth > 0) {
            freq *= std::pow(2.0, in.vibratoDepth * std::sin(2 * kPi * in.vibratoRate * t) / 12.0);
        }
        const double dt = freq / kRate;
        double s = 0;
        switch (in.wave) {
            case Wave::Sine:
                s = std::sin(2 * kPi * phase);
                break;
            case Wave::Triangle:
                // Runs from 1 at phase 0 to -1 at 0.5 and back. It has no jump, so it needs no
                // correction.
                s = 4.0 * std::fabs(phase - 0.5) - 1.0;
                break;
            case Wave::Saw:
                s = 2.0 * phase - 1.0 - polyBlep(phase, dt);
                break;
            case Wave::Square: {
                const double pw = in.pulseWidth;
                // The wave rises at phase 0 and falls at pw. The second correction shifts the
                // phase so that the fall lands on 0, where polyBlep expects a jump.
                s = (phase < pw ? 1.0 : -1.0) + polyBlep(phase, dt) -
                    polyBlep(std::fmod(phase + 1.0 - pw, 1.0), dt);
                break;
            }
            case Wave::Noise:
                s = noise.next();
                break;
            case Wave::Fm: {
                // The modulation index fades with time, so the tone starts rich in overtones and
                // settles towards a sine.
                const double index = in.fmIndex * std::exp(-t / std::max(in.fmDecay, 1e-3));
                s = std::sin(2 * kPi * phase + index * std::sin(2 * kPi * modPhase));
                modPhase = std::fmod(modPhase + dt * in.fmRatio, 1.0);
                break;
            }
            case Wave::Pluck: {
                // The oldest sample is heard, then replaced by its damped average with its
                // neighbour, so high overtones die first. The pitch is set by the length of the
                // line, so glide and vibrato have no effect here.
                const double x = line[lineAt];
                const double next = line[(lineAt + 1) % line.size()];
                const double averaged = in.pluckDamping * 0.5 * (x + next);
                const double tuned = apCoef * averaged + apX - apCoef * apY;
                apX = averaged;
                apY = tuned;
                line[lineAt] = tuned;
                lineAt = (lineAt + 1) % line.size();
                s = x;
                break;
            }
        }
        if (in.detune != 0 && in.wave != Wave::Noise && in.wave != Wave::Pluck) {
            // 1200 cents make an octave: 10 cents above 440 Hz is about 442.5 Hz, so the two
            // oscillators beat some 2.5 times a second. Their mean is taken below, which keeps the
            // level within range.
            const double dt2 = dt * std::pow(2.0, in.detune / 1200.0);
            double s2 = 0;
            if (in.wave == Wave::Saw) {
                s2 = 2.0 * phase2 - 1.0 - polyBlep(phase2, dt2);
            } else if (in.wave == Wave::Square) {
                s2 = (phase2 < 0.5 ? 1.0 : -1.0) + polyBlep(phase2, dt2) -
                     polyBlep(std::fmod(phase2 + 0.5, 1.0), dt2);
            } else if (in.wave == Wave::Triangle) {
                s2 = 4.0 * std::fabs(phase2 - 0.5) - 1.0;
            } else {
                s2 = std::sin(2 * kPi * phase2);
            }
            s = 0.5 * (s + s2);
            phase2 = std::fmod(phase2 + dt2, 1.0);
        }
        phase = std::fmod(phase + dt, 1.0);
        if (in.lowpass > 0) {
            double cutoff = in.lowpass;
            // Interpolates by ratio, not by difference: from 4000 to 1000 Hz the halfway point is
            // 2000.
            if (in.lowpassEnd > 0) cutoff = in.lowpass * std::pow(in.lowpassEnd / in.lowpass, progress);
            // Two stages in series double the slope of the filter.
            s = lp2.run(lp1.run(s, cutoff), cutoff);
        }
        // Subtracting the low-passed signal leaves the highs.
        if (in.highpass > 0) s -= hp.run(s, in.highpass);
        // Dividing by the curve's value at full level maps an input of 1 back to 1, whatever the
        // drive.
        if (in.drive > 0) s = std::tanh(s * (1.0 + in.drive)) / std::tanh(1.0 + in.drive);
        // The envelope comes after filter and drive, so the distortion does not change as the note
        // fades.
        out[i] = static_cast<float>(s * envelope(in, t, note.duration) * in.gain * note.velocity);
    }
    return out;
}

// A plain stereo reverb: parallel damped combs into series all-passes, the right side slightly longer.
void applyReverb(std::vector<float>& stereo, double mix, double room) {
    if (mix <= 0) return;
    // Delays in samples, from 25 to 37 ms. The lengths differ so that the combs' echoes do not
    // pile up at the same moments.
    static const std::array<int, 8> combs{1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
    static const std::array<int, 4> allpasses{556, 441, 341, 225};
    const std::size_t frames = stereo.size() / 2;
    // Stays between 0.70 and 0.98; at 1 or more the combs would never die away.
    const double feedback = 0.70 + 0.28 * std::clamp(room, 0.0, 1.0);
    const double damp = 0.25;
    for (int channel = 0; channel < 2; ++channel) {
        const int spread = channel * 23;
        std::vector<std::vector<double>> combBuf;
        std::vector<double> combStore(combs.size(), 0.0);
        std::vector<std::size_t> combAt(combs.size(), 0);
        for (int length : combs) combBuf.emplace_back(static_cast<std::size_t>(length + spread), 0.0);
        std::vector<std::vector<double>> apBuf;
        std::vector<std::size_t> apAt(allpasses.size(), 0);
        for (int length : allpasses) apBuf.emplace_back(static_cast<std::size_t>(length + spread), 0.0);
        for (std::size_t i = 0; i < frames; ++i) {
            const double input = 0.5 * (stereo[i * 2] + stereo[i * 2 + 1]) * 0.015;
            double sum = 0;
            for (std::size_t c = 0; c < combs.size(); ++c) {
                double& cell = combBuf[c][combAt[c]];
                const double out = cell;
                // A low-pass inside the feedback loop, so each trip round dulls the echo a little
                // more.
                combStore[c] = out * (1 - damp) + combStore[c] * damp;
                cell = input + combStore[c] * feedback;
                combAt[c] = (combAt[c] + 1) % combBuf[c].size();
                sum += out;
            }
            for (std::size_t a = 0; a < allpasses.size(); ++a) {
                double& cell = apBuf[a][apAt[a]];
                const double out = cell - sum;
                cell = sum + cell * 0.5;
                apAt[a] = (apAt[a] + 1) % apBuf[a].size();
                sum = out;
            }
            // Even at full mix half of the dry sound remains: a mix of 0.4 keeps 0.8 of it and
            // adds the reverb at 1.2.
            stereo[i * 2 + channel] =
                static_cast<float>(stereo[i * 2 + channel] * (1.0 - mix * 0.5) + sum * mix * 3.0);
        }
    }
}

void applyEcho(std::vector<float>& stereo, double time, double feedback, double mix) {
    if (time <= 0 || mix <= 0) return;
    const std::size_t delay = static_cast<std::size_t>(time * kRate);
    const std::size_t frames = stereo.size() / 2;
    std::vector<double> left(delay, 0.0), right(delay, 0.0);
    std::size_t at = 0;
    for (std::size_t i = 0; i < frames; ++i) {
        // Both outputs are read before either cell is overwritten, since each side's new value
        // depends on the other's old one. With feedback 0.5 a click returns on the left at 1, on
        // the right at 0.5, then on the left at 0.25, each times the mix.
        const double outL = left[at], outR = right[at];
        // Ping-pong: each side's echo feeds the other.
        left[at] = 0.5 * (stereo[i * 2] + stereo[i * 2 + 1]) + outR * feedback;
        right[at] = outL * feedback;
        stereo[i * 2] = static_cast<float>(stereo[i * 2] + outL * mix);
        stereo[i * 2 + 1] = static_cast<float>(stereo[i * 2 + 1] + outR * mix);
        at = (at + 1) % delay;
    }
}

}  // namespace

std::vector<float> renderScore(const Score& score) {
    double end = 0;
    for (const Note& note : score.notes) {
        // Note instruments are used as indices without a check, so each must lie within
        // score.instruments.
        const Instrument& in = score.instruments[static_cast<std::size_t>(note.instrument)];
        end = std::max(end, note.start + note.duration + in.release);
    }
    const int passes = score.loop ? 3 : 1;
    double total = 0;
    if (score.loop) {
        total = score.length * 3;
    } else {
        double tail = 0.05;
        if (score.reverbMix > 0) tail += 0.6 + 1.4 * score.reverbRoom;
        if (score.echoMix > 0 && score.echoFeedback > 0) {
            // Counts the repeats until the echo falls to 1%: feedback 0.5 needs about 6.6, so a
            // 0.3 s echo adds 2 s. The clamp keeps the logarithm away from zero.
            tail += score.echoTime * std::log(0.01) / std::log(std::clamp(score.echoFeedback, 0.01, 0.95));
        }
        total = std::max(score.length, end + tail);
    }
    const std::size_t frames = static_cast<std::size_t>(total * kRate) + 1;
    std::vector<float> mix(frames * 2, 0.0f);
    uint32_t seed = 1;
    for (int pass = 0; pass < passes; ++pass) {
        const double offset = pass * score.length;
        // Seeds restart with each pass, so noise and plucked notes are identical in all three and
        // the loop's end matches its start.
        uint32_t noteSeed = seed;
        for (const Note& note : score.notes) {
            const Instrument& in = score.instruments[static_cast<std::size_t>(note.instrument)];
            const std::vector<float> sound = renderNote(in, note, noteSeed++);
            // Constant-power panning scaled to leave the centre at 1: hard left gives 1.414 and 0.
            const double angle = (std::clamp(in.pan, -1.0, 1.0) + 1.0) * kPi / 4.0;
            const double gainL = std::cos(angle) * std::sqrt(2.0), gainR = std::sin(angle) * std::sqrt(2.0);
            const std::size_t first = static_cast<std::size_t>((offset + note.start) * kRate);
            // A note may ring past its own pass into the next; only the end of the mix cuts it
            // off.
            for (std::size_t i = 0; i < sound.size() && first + i < frames; ++i) {
                mix[(first + i) * 2] += static_cast<float>(sound[i] * gainL);
                mix[(first + i) * 2 + 1] += static_cast<float>(sound[i] * gainR);
            }
        }
    }
    // Echo goes first, so its repeats get reverb as well.
    applyEcho(mix, score.echoTime, score.echoFeedback, score.echoMix);
    applyReverb(mix, score.reverbMix, score.reverbRoom);

    std::vector<float> out;
    if (score.loop) {
        const std::size_t period = static_cast<std::size_t>(score.length * kRate);
        // Two samples a frame: a 2 s loop has 88200 frames, and samples 176400 to 352800 are the
        // middle pass.
        out.assign(mix.begin() + static_cast<std::ptrdiff_t>(period * 2),
                   mix.begin() + static_cast<std::ptrdiff_t>(period * 4));
    } else {
        // Trim the silent tail, then fade the last moment so the file never ends on a click.
        std::size_t last = 0;
        for (std::size_t i = 0; i < frames; ++i) {
            if (std::fabs(mix[i * 2]) > 1e-3f || std::fabs(mix[i * 2 + 1]) > 1e-3f) last = i;
        }
        // Keeps 20 ms (882 frames) after the last sample above 0.001, and at least the score's
        // length.
        const std::size_t keep =
            std::max<std::size_t>(std::min(frames, last + static_cast<std::size_t>(0.02 * kRate)),
                                  static_cast<std::size_t>(score.length * kRate));
        out.assign(mix.begin(), mix.begin() + static_cast<std::ptrdiff_t>(std::min(keep, frames) * 2));
        const std::size_t fade = std::min(out.size() / 2, static_cast<std::size_t>(score.fadeOut * kRate));
        for (std::size_t i = 0; i < fade; ++i) {
            const std::size_t frame = out.size() / 2 - fade + i;
            // The gain reaches exactly 0 on the last frame, where i + 1 equals fade.
            const float g = static_cast<float>(1.0 - static_cast<double>(i + 1) / static_cast<double>(fade));
            out[frame * 2] *= g;
            out[frame * 2 + 1] *= g;
        }
    }
    float peak = 0;
    for (float v : out) peak = std::max(peak, std::fabs(v));
    // Silence is left alone, which avoids dividing by zero. One gain serves both channels, so the
    // panning is kept.
    if (peak > 0) {
        const float gain = static_cast<float>(std::pow(10.0, score.peakDb / 20.0) / peak);
        for (float& v : out) v *= gain;
    }
    return out;
}

Status writeWav(const std::vector<float>& samples, const std::string& path) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // WAV numbers are little-endian; writing byte by byte gives that order on any machine.
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    auto put16 = [&](uint16_t v) {
        out.put(static_cast<char>(v & 0xff));
        out.put(static_cast<char>(v >> 8));
    };
    const uint32_t bytes = static_cast<uint32_t>(samples.size() * 2);
    out.write("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the format chunk and 8
    // for the data chunk's header make 36.
    put32(36 + bytes);
    out.write("WAVEfmt ", 8);
    put32(16);
    // PCM, then two channels; below, 4 bytes a frame and 16 bits a sample.
    put16(1);
    put16(2);
    put32(44100);
    put32(44100 * 4);
    put16(4);
    put16(16);
    out.write("data", 4);
    put32(bytes);
    for (float v : samples) {
        // A score with peakDb above 0 goes past full scale, and without the clamp the 16-bit
        // conversion would wrap round.
        const double clipped = std::clamp(static_cast<double>(v), -1.0, 1.0);
        put16(static_cast<uint16_t>(static_cast<int16_t>(std::lround(clipped * 32767.0))));
    }
    // A failed stream stays failed, so this one test also catches a file that did not open.
    if (!out) return Status::failure(path + ": cannot be written");
    return Status::success();
}

}  // namespace assets
