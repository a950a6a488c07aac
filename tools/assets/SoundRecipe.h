#pragma once

// Sound recipes: small text scores for the synthesiser.
//
//   tempo BPM                      beats per minute for times written with a "b" suffix (default 120)
//   length TIME                    a one-shot's least length, or a loop's period
//   loop                           the sound repeats seamlessly every `length`
//   peak DB                        the loudest sample, in dB below full scale (default -1)
//   reverb MIX ROOM                reverb amount 0..1 and room size 0..1
//   echo TIME FEEDBACK MIX         ping-pong echo
//   fade TIME                      fade at the end of a one-shot (default 0.01 s)
//   inst NAME key=value ...        wave=sine|triangle|square|saw|noise|pluck|fm, a d s r (envelope),
//                                  gain, lp, lpend, hp, glide, vib, vibrate, detune, pw, ratio, index,
//                                  fmdecay, damp, pan, drive
//   note NAME TIME DUR PITCH [VEL]
//   seq NAME START STEP : TOKENS   one token a step: a pitch, chord a+b+c, "." rest, "-" holds on;
//                                  a token may end in *VEL
//
// Times are seconds, or beats with a "b" suffix. Pitches are note names (C4, F#3, Bb5) or Hz.

#include <filesystem>

#include "Synth.h"
#include "engine/base/Result.h"

namespace assets {

/// Reads a recipe; the failure names the file, the line and the fault.
engine::Result<Score> readRecipe(const std::filesystem::path& recipe);

}  // namespace assets
