/*
 * Reads a text recipe into a Score of global settings, instruments and timed notes. readRecipe
 * takes one directive per line, splits it with splitWords and leaves numbers, times, pitches and
 * instrument settings to the small parsers above it. Line order matters: beat times use the tempo
 * in force where they stand, and an instrument has to be defined before a note or seq uses it. The
 * first bad line ends the read with its number.
 */
#include "SoundRecipe.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "Manifest.h"

namespace assets {
using engine::Result;

namespace {

// The whole text must be a number, so "12x" fails. Empty text is refused first because strtod
// would stop at its end and look successful. Infinities and NaN are refused too. value may be
// overwritten even when the result is false.
bool parseNumber(const std::string& text, double& value) {
    if (text.empty()) return false;
    char* rest = nullptr;
    value = std::strtod(text.c_str(), &rest);
    return *rest == '\0' && std::isfinite(value);
}

// A trailing "b" means beats: "2b" at tempo 120 is 2 * 60 / 120 = 1 second. "0.5s" and "0.5" both
// mean half a second. Negative times are not refused here. tempo must not be zero, which the tempo
// directive ensures.
bool parseTime(const std::string& text, double tempo, double& seconds) {
    if (!text.empty() && text.back() == 'b') {
        double beats = 0;
        if (!parseNumber(text.substr(0, text.size() - 1), beats)) return false;
        seconds = beats * 60.0 / tempo;
        return true;
    }
    std::string plain = text;
    if (!plain.empty() && plain.back() == 's') plain.pop_back();
    return parseNumber(plain, seconds);
}

// Takes a note name or a plain frequency. Names are case-sensitive: "B" is the note, while "b"
// after the letter is a flat.
bool parsePitch(const std::string& text, double& hz) {
    if (text.empty()) return false;
    static const std::map<char, int> steps{{'C', 0}, {'D', 2}, {'E', 4}, {'F', 5},
                                           {'G', 7}, {'A', 9}, {'B', 11}};
    auto step = steps.find(text[0]);
    // A text that does not begin with a note letter is read as hertz, so "440" is the same pitch
    // as "A4".
    if (step == steps.end()) return parseNumber(text, hz) && hz > 0;
    std::size_t i = 1;
    int semitone = step->second;
    if (i < text.size() && text[i] == '#') {
        ++semitone;
        ++i;
    } else if (i < text.size() && text[i] == 'b') {
        // The step may leave the range 0 to 11, which is fine because it is added to the octave:
        // "Cb4" is 60 - 1 = 59, the same as "B3".
        --semitone;
        ++i;
    }
    double octave = 0;
    // The octave is parsed as a double, so the whole-number test is what refuses "A4.5".
    if (!parseNumber(text.substr(i), octave) || octave != std::floor(octave) || octave < 0 || octave > 9)
        return false;
    // MIDI numbering, where C4 is 60 and A4 is 69: "A4" gives (4 + 1) * 12 + 9 = 69 and so exactly
    // 440 Hz. Twelve semitones more double the frequency.
    const int midi = static_cast<int>(octave + 1) * 12 + semitone;
    hz = 440.0 * std::pow(2.0, (midi - 69) / 12.0);
    return true;
}

// Applies one key=value setting; false stands for an unknown key as well as a bad value, and the
// instrument is then unchanged.
bool setInstrumentKey(Instrument& in, const std::string& key, const std::string& value) {
    // Handled before the number is parsed, since this is the one key whose value is a word.
    if (key == "wave") {
        static const std::map<std::string, Wave> waves{{"sine", Wave::Sine},     {"triangle", Wave::Triangle},
                                                       {"square", Wave::Square}, {"saw", Wave::Saw},
                                                       {"noise", Wave::Noise},   {"pluck", Wave::Pluck},
                                                       {"fm", Wave::Fm}};
        auto it = waves.find(value);
        if (it == waves.end()) return false;
        in.wave = it->second;
        return true;
    }
    double number = 0;
    if (!parseNumber(value, number)) return false;
    // Maps each key to the member it sets, so a further numeric setting needs just one more row.
    // Values are stored as written, without unit conversion.
    static const std::map<std::string, double Instrument::*> fields{{"a", &Instrument::attack},
                                                                    {"d", &Instrument::decay},
                                                                    {"s", &Instrument::sustain},
                                                                    {"r", &Instrument::release},
                                                                    {"gain", &Instrument::gain},
                                                                    {"lp", &Instrument::lowpass},
                                                                    {"lpend", &Instrument::lowpassEnd},
                                                                    {"hp", &Instrument::highpass},
                                                                    {"glide", &Instrument::glide},
                                                                    {"vib", &Instrument::vibratoDepth},
                                                                    {"vibrate", &Instrument::vibratoRate},
                                                                    {"detune", &Instrument::detune},
                                                                    {"pw", &Instrument::pulseWidth},
                                                                    {"ratio", &Instrument::fmRatio},
                                                                    {"index", &Instrument::fmIndex},
                                                                    {"fmdecay", &Instrument::fmDecay},
                                                                    {"damp", &Instrument::pluckDamping},
                                                                    {"pan", &Instrument::pan},
                                                                    {"drive", &Instrument::drive}};
    auto it = fields.find(key);
    if (it == fields.end()) return false;
    // Glide is the one numeric setting with a range check: zero and negative values are refused.
    if (key == "glide" && number <= 0) return false;
    in.*(it->second) = number;
    return true;
}

}  // namespace

// Builds the score in one pass. Checks that concern the recipe as a whole, at least one note and a
// length for a loop, wait until the last line has been read.
Result<Score> readRecipe(const std::filesystem::path& recipe) {
    std::ifstream in(recipe, std::ios::binary);
    if (!in) return Result<Score>::failure(recipe.string() + ": cannot be read");
    Score score;
    // Applies until a tempo line is met. Times are turned into seconds as their line is read, so a
    // later tempo does not move notes already placed.
    double tempo = 120;
    bool haveLength = false;
    // Instrument name to its index in score.instruments; notes store the index.
    std::map<std::string, int> names;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        // A sharp such as "F#4" survives comment removal because the "#" is not at the start of
        // the word.
        const std::vector<std::string> w = splitWords(line);
        if (w.empty()) continue;
        auto fail = [&](const std::string& what) {
            return Result<Score>::failure(recipe.string() + ":" + std::to_string(number) + ": " + what);
        };
        const std::string& verb = w[0];
        // Counts the arguments without the directive itself, so need(1) means two words.
        auto need = [&](std::size_t count) { return w.size() == count + 1; };
        if (verb == "tempo") {
            if (!need(1) || !parseNumber(w[1], tempo) || tempo <= 0)
                return fail("tempo needs beats per minute");
        } else if (verb == "length") {
            // The size test stands first so that w[1] is not read when it is missing; the other
            // directives follow the same order.
            if (!need(1) || !parseTime(w[1], tempo, score.length) || score.length <= 0)
                return fail("bad length");
            haveLength = true;
        } else if (verb == "loop") {
            score.loop = true;
        } else if (verb == "peak") {
            if (!need(1) || !parseNumber(w[1], score.peakDb) || score.peakDb > 0)
                return fail("peak needs dB <= 0");
        } else if (verb == "reverb") {
            if (!need(2) || !parseNumber(w[1], score.reverbMix) || !parseNumber(w[2], score.reverbRoom)) {
                return fail("reverb needs MIX ROOM");
            }
        } else if (verb == "echo") {
            if (!need(3) || !parseTime(w[1], tempo, score.echoTime) ||
                !parseNumber(w[2], score.echoFeedback) || !parseNumber(w[3], score.echoMix) ||
                score.echoFeedback >= 1) {
                return fail("echo needs TIME FEEDBACK<1 MIX");
            }
        } else if (verb == "fade") {
            if (!need(1) || !parseTime(w[1], tempo, score.fadeOut)) return fail("fade needs a time");
        } else if (verb == "inst") {
            if (w.size() < 2) return fail("inst needs a name");
            // Redefinition is refused, so a name keeps one meaning through the whole recipe.
            if (names.count(w[1])) return fail("instrument " + w[1] + " is defined twice");
            Instrument instrument;
            for (std::size_t i = 2; i < w.size(); ++i) {
                const auto eq = w[i].find('=');
                if (eq == std::string::npos ||
                    !setInstrumentKey(instrument, w[i].substr(0, eq), w[i].substr(eq + 1))) {
                    return fail("bad instrument setting \"" + w[i] + "\"");
                }
            }
            // Taken before the push, when the size equals the index the new instrument is about to
            // get.
            names[w[1]] = static_cast<int>(score.instruments.size());
            score.instruments.push_back(instrument);
        } else if (verb == "note" || verb == "seq") {
            // Shared by note and seq, and it runs before either reads further; names[w[1]] below
            // therefore finds an entry and does not create one.
            if (w.size() < 2 || !names.count(w[1]))
                return fail("unknown instrument \"" + (w.size() > 1 ? w[1] : "") + "\"");
            const int instrument = names[w[1]];
            if (verb == "note") {
                Note note;
                note.instrument = instrument;
                if ((w.size() != 5 && w.size() != 6) || !parseTime(w[2], tempo, note.start) ||
                    !parseTime(w[3], tempo, note.duration) || !parsePitch(w[4], note.frequency) ||
                    (w.size() == 6 && !parseNumber(w[5], note.velocity))) {
                    return fail("note needs INST TIME DUR PITCH [VEL]");
                }
                score.notes.push_back(note);
                // Leaves the rest of this branch to seq.
                continue;
            }
            double start = 0, step = 0;
            // The ":" has to stand as a word of its own, which puts the first token at index 5.
            if (w.size() < 5 || !parseTime(w[2], tempo, start) || !parseTime(w[3], tempo, step) ||
                w[4] != ":") {
                return fail("seq needs INST START STEP : TOKENS");
            }
            // Holds indexes and not pointers, because adding notes can move the vector's storage.
            std::vector<std::size_t> sounding;  // the notes a "-" lengthens
            for (std::size_t i = 5; i < w.size(); ++i) {
                // Each token takes one step. With start 0 and step 0.5, "C4 - . E4" plays C4 from
                // 0 for 1 second, rests at 1 and plays E4 at 1.5. Multiplying instead of adding up
                // steps keeps rounding errors from piling up.
                const double at = start + static_cast<double>(i - 5) * step;
                std::string token = w[i];
                if (token == "-") {
                    // Lengthens all notes of the last chord. After a rest the list is empty, so a
                    // "-" there just passes the time.
                    for (std::size_t n : sounding) score.notes[n].duration += step;
                    continue;
                }
                // Cleared before the rest test, so that "." also ends what a later "-" could
                // lengthen.
                sounding.clear();
                if (token == ".") continue;
                double velocity = 1;
                // The velocity covers the whole chord: "C4+E4*0.5" gives both notes 0.5. It is cut
                // off before the pitches are split.
                const auto star = token.find('*');
                if (star != std::string::npos) {
                    if (!parseNumber(token.substr(star + 1), velocity))
                        return fail("bad velocity in \"" + token + "\"");
                    token.resize(star);
                }
                std::stringstream chord(token);
                std::string pitch;
                // An empty part, as in "C4++E4", reaches parsePitch as empty text and fails the
                // line.
                while (std::getline(chord, pitch, '+')) {
                    Note note;
                    note.instrument = instrument;
                    note.start = at;
                    note.duration = step;
                    note.velocity = velocity;
                    if (!parsePitch(pitch, note.frequency)) return fail("bad pitch \"" + pitch + "\"");
                    sounding.push_back(score.notes.size());
                    score.notes.push_back(note);
                }
            }
        } else {
            return fail("unknown directive \"" + verb + "\"");
        }
    }
    if (score.notes.empty()) return Result<Score>::failure(recipe.string() + ": the recipe plays no note");
    // Uses the flag, so the length must come from the recipe itself and not from a default in
    // Score.
    if (score.loop && !haveLength) return Result<Score>::failure(recipe.string() + ": a loop needs a length");
    return Result<Score>::success(std::move(score));
}

}  // namespace assets
