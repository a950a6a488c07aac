/*
 * Turns manifests into a flat list of frames and pulls symbol ids and sound names out of machine
 * property lists. readManifest owns the set of open files and hands it to readManifestInto, which
 * walks the lines and calls itself for an include. A symbols line joins two sources:
 * machineSymbolIds says which ids are needed, readSymbolMap says how each is drawn. Errors travel
 * back as failed Results, and the first one ends the read. Frame names are compared after
 * everything has been expanded.
 */
#include "Manifest.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "engine/base/PropertyList.h"

namespace assets {
namespace fs = std::filesystem;
using engine::Result;

namespace {

// Binary mode keeps the bytes as they are on disk. An empty file is a success with empty text; a
// file that does not open is the failure.
Result<std::string> readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return Result<std::string>::failure(path.string() + ": cannot be read");
    std::ostringstream text;
    text << in.rdbuf();
    return Result<std::string>::success(text.str());
}

// The parser knows nothing of files, so its error gets the path put in front here; the error from
// readText already carries it.
Result<engine::VariantMap> readMachine(const fs::path& machineFile) {
    Result<std::string> text = readText(machineFile);
    if (!text) return Result<engine::VariantMap>::failure(text.error());
    Result<engine::Variant> root = engine::parsePropertyList(text.value());
    if (!root) return Result<engine::VariantMap>::failure(machineFile.string() + ": " + root.error());
    if (root.value().getType() != engine::Variant::Type::Map) {
        return Result<engine::VariantMap>::failure(machineFile.string() + ": the root is not a dictionary");
    }
    return Result<engine::VariantMap>::success(root.value().asMap());
}

// Nine digits at most, so the largest value is 999999999, which fits a 32-bit int and keeps
// std::stoi from throwing. Signs and blanks are refused, while leading zeros pass: "007" gives 7.
bool parseId(const std::string& text, int& id) {
    if (text.empty() || text.size() > 9) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    id = std::stoi(text);
    return true;
}

// Accepts the short and the long form, "#fd0" (4 characters) and "#ffd600" (7). The size test
// comes first, so word[0] is not read from an empty word.
bool isColour(const std::string& word) {
    if ((word.size() != 4 && word.size() != 7) || word[0] != '#') return false;
    return std::all_of(word.begin() + 1, word.end(),
                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

// Splits at the first "=": "#fff=#ffd600" becomes the pair "#fff", "#ffd600". A second "=" lands
// in the right half and fails isColour. The spec is left unchanged on failure.
bool parseRecolour(const std::string& word, FrameSpec& spec) {
    const auto eq = word.find('=');
    if (eq == std::string::npos || !isColour(word.substr(0, eq)) || !isColour(word.substr(eq + 1)))
        return false;
    spec.recolour.emplace_back(word.substr(0, eq), word.substr(eq + 1));
    return true;
}

struct SymbolMap {
    std::map<int, FrameSpec> drawings;  // name left empty; filled per machine prefix
};

// Reads one drawing per id and checks that each drawing exists, so a bad path is reported against
// the map line that holds it, whether or not a machine uses that id.
Result<SymbolMap> readSymbolMap(const fs::path& mapFile) {
    Result<std::string> text = readText(mapFile);
    if (!text) return Result<SymbolMap>::failure(text.error());
    SymbolMap map;
    std::istringstream lines(text.value());
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        // Counted before blank and comment lines are skipped, so the number in a message matches
        // the line in the file.
        ++number;
        const std::vector<std::string> words = splitWords(line);
        if (words.empty()) continue;
        auto fail = [&](const std::string& what) {
            return Result<SymbolMap>::failure(mapFile.string() + ":" + std::to_string(number) + ": " + what);
        };
        int id = 0;
        if (!parseId(words[0], id)) return fail("\"" + words[0] + "\" is not a symbol id");
        if (words.size() < 2) return fail("symbol " + words[0] + " names no drawing");
        // Compared as numbers, so "7" and "07" are the same symbol and the second one is refused
        // instead of replacing the first.
        if (map.drawings.count(id)) return fail("symbol " + words[0] + " is mapped twice");
        FrameSpec spec;
        // Relative to the map's own directory, which may differ from that of the manifest naming
        // the map.
        spec.source = mapFile.parent_path() / words[1];
        if (!fs::is_regular_file(spec.source))
            return fail("drawing " + spec.source.string() + " does not exist");
        for (std::size_t i = 2; i < words.size(); ++i) {
            if (!parseRecolour(words[i], spec))
                return fail("\"" + words[i] + "\" is not a recolouring #from=#to");
        }
        map.drawings[id] = std::move(spec);
    }
    return Result<SymbolMap>::success(std::move(map));
}

// Takes the frames gathered so far and returns them with this manifest's frames appended. The open
// set holds the manifests on the current include chain, which is how a cycle is noticed before it
// recurses without end.
Result<std::vector<FrameSpec>> readManifestInto(const fs::path& manifest, std::set<fs::path>& open,
                                                std::vector<FrameSpec> frames) {
    using R = Result<std::vector<FrameSpec>>;
    // Two spellings of one path, such as "a.txt" and "sub/../a.txt", must compare equal for the
    // cycle check to work. The weak form also accepts a file that does not exist, leaving readText
    // to report it.
    const fs::path canonical = fs::weakly_canonical(manifest);
    if (open.count(canonical)) return R::failure(manifest.string() + ": includes itself");
    open.insert(canonical);
    Result<std::string> text = readText(manifest);
    if (!text) return R::failure(text.error());
    const fs::path dir = manifest.parent_path();
    std::istringstream lines(text.value());
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        const std::vector<std::string> words = splitWords(line);
        if (words.empty()) continue;
        auto fail = [&](const std::string& what) {
            return R::failure(manifest.string() + ":" + std::to_string(number) + ": " + what);
        };
        const std::string& verb = words[0];
        if (verb == "frame") {
            if (words.size() < 3) return fail("frame needs NAME SOURCE [VARIANT] [#from=#to ...]");
            FrameSpec spec;
            spec.name = words[1];
            spec.source = dir / words[2];
            std::size_t next = 3;
            // The fourth word is a variant unless it starts with "#", in which case it is already
            // the first recolouring and next stays at 3. Indexing [0] relies on splitWords not
            // returning empty words.
            if (words.size() > 3 && words[3][0] != '#') spec.variant = words[next++];
            for (; next < words.size(); ++next) {
                if (!parseRecolour(words[next], spec)) {
                    return fail("\"" + words[next] + "\" is not a recolouring #from=#to");
                }
            }
            if (!fs::is_regular_file(spec.source))
                return fail("source " + spec.source.string() + " does not exist");
            const std::string& v = spec.variant;
            // "lit:" takes four characters, so substr(4) is the colour: "lit:#fd0" is checked as
            // "#fd0".
            if (!(v.empty() || v == "pressed" || v == "grey" || v == "lit" ||
                  (v.rfind("lit:", 0) == 0 && isColour(v.substr(4))))) {
                return fail("unknown variant \"" + v + "\"");
            }
            // A bare "lit" gets its default colour written out, so later code meets just the
            // "lit:#..." form. The symbols directive starts from the same default for its glow;
            // keep the two equal.
            if (v == "lit") spec.variant = "lit:#ffe08a";
            frames.push_back(std::move(spec));
        } else if (verb == "symbols") {
            if (words.size() < 4 || words.size() > 5)
                return fail("symbols needs PREFIX MACHINE MAP [glow=#rrggbb]");
            std::string glow = "#ffe08a";
            if (words.size() == 5) {
                if (words[4].rfind("glow=", 0) != 0 || !isColour(words[4].substr(5))) {
                    return fail("\"" + words[4] + "\" is not glow=#rrggbb");
                }
                glow = words[4].substr(5);
            }
            const fs::path machineFile = dir / words[2];
            Result<std::vector<int>> ids = machineSymbolIds(machineFile);
            // Passed on without this manifest's line number, because the error already names the
            // machine file at fault.
            if (!ids) return R::failure(ids.error());
            const fs::path mapFile = dir / words[3];
            Result<SymbolMap> map = readSymbolMap(mapFile);
            if (!map) return R::failure(map.error());
            for (int id : ids.value()) {
                // Each id the machine uses needs a drawing, but the map may hold more ids than
                // that; the extra ones yield no frames.
                auto it = map.value().drawings.find(id);
                if (it == map.value().drawings.end()) {
                    return R::failure(machineFile.string() + ": symbol " + std::to_string(id) +
                                      " has no drawing; add it to " + mapFile.string());
                }
                // Both frames are copies of the map entry and so share its drawing and
                // recolourings. PREFIX "farm" with id 12 gives "farm_slot_12.png" and
                // "farm_slot_12_lit.png".
                FrameSpec normal = it->second;
                normal.name = words[1] + "_slot_" + std::to_string(id) + ".png";
                FrameSpec lit = it->second;
                lit.name = words[1] + "_slot_" + std::to_string(id) + "_lit.png";
                lit.variant = "lit:" + glow;
                frames.push_back(std::move(normal));
                frames.push_back(std::move(lit));
            }
        } else if (verb == "include") {
            if (words.size() != 2) return fail("include needs one file");
            // The list is moved into the nested read and back out, so included frames land at the
            // place of the include line. After the move frames must not be used until it is
            // assigned again below.
            R inner = readManifestInto(dir / words[1], open, std::move(frames));
            if (!inner) return inner;
            frames = std::move(inner).value();
        } else {
            return fail("unknown directive \"" + verb + "\"");
        }
    }
    // Closing the manifest lets two siblings include the same file; just a file that is still open
    // counts as a cycle. The failure returns skip this, as they end the whole read.
    open.erase(canonical);
    return R::success(std::move(frames));
}

}  // namespace

// Words are runs of non-blank characters, so no returned word is empty. A carriage return counts
// as a blank, which lets files with CRLF line ends read the same.
std::vector<std::string> splitWords(const std::string& line) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        if (i >= line.size()) break;
        const bool blankAfter = i + 1 == line.size() || std::isspace(static_cast<unsigned char>(line[i + 1]));
        // Tested at the start of a word, so a "#" inside one, as in "F#4", is kept. "frame a.png
        // a.svg #fff=#000 # note" gives four words more than the comment drops, from "frame" to
        // "#fff=#000"; as the first character of a line, "#" ends it even when a colour follows.
        if (line[i] == '#' && (words.empty() || blankAfter)) break;
        std::size_t end = i;
        while (end < line.size() && !std::isspace(static_cast<unsigned char>(line[end]))) ++end;
        words.push_back(line.substr(i, end - i));
        i = end;
    }
    return words;
}

// Starts with an empty list and an empty open set, then refuses repeated names.
Result<std::vector<FrameSpec>> readManifest(const fs::path& manifest) {
    std::set<fs::path> open;
    Result<std::vector<FrameSpec>> frames = readManifestInto(manifest, open, {});
    if (!frames) return frames;
    // The check has to wait until here, since a clash can come from two different manifests or
    // from a symbols line and a frame line.
    std::set<std::string> names;
    for (const FrameSpec& frame : frames.value()) {
        if (!names.insert(frame.name).second) {
            return Result<std::vector<FrameSpec>>::failure(manifest.string() + ": frame " + frame.name +
                                                           " is named twice");
        }
    }
    return frames;
}

// Gathers ids from both dictionaries into a set, which removes repeats and gives the ascending
// order.
Result<std::vector<int>> machineSymbolIds(const fs::path& machineFile) {
    using R = Result<std::vector<int>>;
    Result<engine::VariantMap> machine = readMachine(machineFile);
    if (!machine) return R::failure(machine.error());
    std::set<int> ids;
    const engine::Variant& items = engine::valueForKey(machine.value(), "SlotItems");
    if (items.getType() != engine::Variant::Type::Map)
        return R::failure(machineFile.string() + ": no \"SlotItems\" dictionary");
    for (const auto& [key, value] : items.asMap()) {
        int id = 0;
        if (!parseId(key, id))
            return R::failure(machineFile.string() + ": SlotItems key \"" + key + "\" is not an id");
        // Keys "12" and "14" are kept, "0" and "13" are dropped. A key that is not a number fails
        // the read before this test.
        if (id != 0 && id % 2 == 0) ids.insert(id);
    }
    const engine::Variant& reels = engine::valueForKey(machine.value(), "ReelMap");
    if (reels.getType() != engine::Variant::Type::Map)
        return R::failure(machineFile.string() + ": no \"ReelMap\" dictionary");
    for (const auto& [key, value] : reels.asMap()) {
        if (value.getType() != engine::Variant::Type::List) {
            return R::failure(machineFile.string() + ": ReelMap \"" + key + "\" is not an array");
        }
        // An id that appears on a reel counts even without a SlotItems entry, and one that appears
        // on several reels is kept once.
        for (const engine::Variant& entry : value.asList()) {
            const int id = entry.asInt();
            if (id != 0 && id % 2 == 0) ids.insert(id);
        }
    }
    return R::success(std::vector<int>(ids.begin(), ids.end()));
}

// Unlike machineSymbolIds, this neither parses the keys nor filters by parity, so sounds of odd
// ids are included.
Result<std::vector<std::string>> machineSymbolSounds(const fs::path& machineFile) {
    using R = Result<std::vector<std::string>>;
    Result<engine::VariantMap> machine = readMachine(machineFile);
    if (!machine) return R::failure(machine.error());
    std::set<std::string> sounds;
    const engine::Variant& items = engine::valueForKey(machine.value(), "SlotItems");
    if (items.getType() != engine::Variant::Type::Map)
        return R::failure(machineFile.string() + ": no \"SlotItems\" dictionary");
    for (const auto& [key, value] : items.asMap()) {
        // An item that is not a dictionary is passed over, not treated as an error.
        if (value.getType() != engine::Variant::Type::Map) continue;
        const engine::Variant& sound = engine::valueForKey(value.asMap(), "sound");
        if (!sound.isNull() && !sound.asString().empty()) sounds.insert(sound.asString());
    }
    return R::success(std::vector<std::string>(sounds.begin(), sounds.end()));
}

}  // namespace assets
