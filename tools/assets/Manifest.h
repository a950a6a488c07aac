#pragma once

// Sheet manifests: which frames a sheet holds and where each one is drawn.
//
//   frame NAME SOURCE.svg [VARIANT] [#from=#to ...]
//                                          one frame; VARIANT is lit[:#rrggbb], pressed or grey; the
//                                          pairs recolour the drawing
//   symbols PREFIX MACHINE.plist MAP [glow=#rrggbb]
//                                          PREFIX_slot_<id>.png and PREFIX_slot_<id>_lit.png for every
//                                          symbol id the machine file names, drawn as MAP says
//   include OTHER.txt                      the frames of another manifest
//
// A symbol map has one line per id: "ID DRAWING.svg [#from=#to ...]", the optional pairs recolouring
// the drawing. Paths are relative to the file that names them. A "#" at the start of a line or
// followed by a blank starts a comment, so colours such as #ffd600 stay words.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/Result.h"

namespace assets {

struct FrameSpec {
    std::string name;
    std::filesystem::path source;
    std::string variant;                                        // "", "lit:#rrggbb", "pressed", "grey"
    std::vector<std::pair<std::string, std::string>> recolour;  // colour literal → replacement
};

/// Every frame a manifest names, includes and symbol maps expanded; fails on the first fault with one line
/// naming the file, the line and the fault (for instance a symbol id that has no drawing).
engine::Result<std::vector<FrameSpec>> readManifest(const std::filesystem::path& manifest);

/// The even, non-zero symbol ids a machine file names in "SlotItems" and "ReelMap", ascending.
engine::Result<std::vector<int>> machineSymbolIds(const std::filesystem::path& machineFile);

/// The non-empty "sound" names of a machine file's symbols, sorted and unique.
engine::Result<std::vector<std::string>> machineSymbolSounds(const std::filesystem::path& machineFile);

/// Splits a line into words at blanks, dropping a comment.
std::vector<std::string> splitWords(const std::string& line);

}  // namespace assets
