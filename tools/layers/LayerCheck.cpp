/*
 * Checks that the #include lines of a source tree respect a rules file of layers. readRules parses
 * the layers, their folders and what each may include, and refuses names no layer declares;
 * checkTree then walks each layer's folders and reports every include that crosses a boundary.
 * Files are read as text line by line, and quoted headers are looked up on disk along the
 * checker's own list of search folders. Folder names in the rules are relative to the root given
 * to checkTree.
 */
#include "LayerCheck.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;

namespace layers {
namespace {

std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string word; in >> word;) out.push_back(word);
    return out;
}

bool contains(const std::vector<std::string>& list, const std::string& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

bool isSource(const fs::path& path) {
    const std::string ext = path.extension().string();
    return ext == ".h" || ext == ".hpp" || ext == ".cpp" || ext == ".cc" || ext == ".inl";
}

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

/// Relative path with forward slashes, or empty when path is not below root.
std::string relativeTo(const fs::path& root, const fs::path& path) {
    // Works on the text of the paths alone, so symbolic links are not followed. A result that
    // climbs out with .. lies outside the root.
    const fs::path rel = path.lexically_normal().lexically_relative(root.lexically_normal());
    if (rel.empty() || startsWith(rel.generic_string(), "..")) return {};
    return rel.generic_string();
}

/// The layer of the longest folder holding rel, or null.
const Layer* layerOf(const Rules& rules, const std::string& rel) {
    const Layer* best = nullptr;
    std::size_t bestLength = 0;
    for (const Layer& layer : rules.layers) {
        for (const std::string& folder : layer.folders) {
            // The added slash keeps folder src/ui from claiming src/uikit/a.h. The longest match
            // wins, so engine/base beats engine; on a tie the layer listed first keeps the file.
            if (startsWith(rel, folder + "/") && folder.size() > bestLength) {
                best = &layer;
                bestLength = folder.size();
            }
        }
    }
    return best;
}

/// The library folder whose src/ holds rel (its private headers), or empty.
std::string privateOwner(const std::string& rel) {
    // engine/base/src/x.h gives engine/base. A path that begins with src/ has no folder before it
    // and so no owner.
    const std::size_t at = rel.find("/src/");
    return at == std::string::npos ? std::string() : rel.substr(0, at);
}

bool mayInclude(const Layer& from, const Layer& to) {
    // Permission is not passed on: if a allows b and b allows c, a still needs c in its own list.
    return from.allowsEverything || from.name == to.name || contains(from.allowed, to.name);
}

std::string allowedText(const Layer& layer) {
    if (layer.allowsEverything) return "every layer";
    std::string text = layer.name;
    for (const std::string& name : layer.allowed) text += ", " + name;
    return text;
}

// Holds the search folders for one tree and walks it once. It keeps a reference to the rules,
// which must outlive it; layers are also compared by address, so the rules must not change while
// run works.
class TreeChecker {
public:
    TreeChecker(const std::string& root, const Rules& rules) : root_(fs::path(root)), rules_(rules) {
        for (const Layer& layer : rules_.layers) {
            for (const std::string& folder : layer.folders) {
                const fs::path dir = root_ / folder;
                // An include folder goes ahead of the folder it lies in, and the root comes last.
                // The order decides which refusal checkQuoted names when several headers match.
                if (fs::is_directory(dir / "include")) roots_.push_back(dir / "include");
                roots_.push_back(dir);
            }
        }
        roots_.push_back(root_);
    }

    Report run() {
        Report report;
        for (const Layer& layer : rules_.layers) {
            for (const std::string& folder : layer.folders) {
                const fs::path dir = root_ / folder;
                // A folder named in the rules but absent from the tree is skipped without a
                // report.
                if (!fs::is_directory(dir)) continue;
                for (const auto& entry : fs::recursive_directory_iterator(dir)) {
                    if (!entry.is_regular_file() || !isSource(entry.path())) continue;
                    const std::string rel = relativeTo(root_, entry.path());
                    // A file of a nested layer is checked once, as that layer's.
                    if (layerOf(rules_, rel) != &layer) continue;
                    checkFile(entry.path(), rel, layer, report);
                }
            }
        }
        // Directory iteration has no fixed order, so sorting keeps the report the same from run to
        // run.
        std::sort(report.crossings.begin(), report.crossings.end(), [](const Crossing& a, const Crossing& b) {
            return a.file != b.file ? a.file < b.file : a.line < b.line;
        });
        return report;
    }

private:
    void checkFile(const fs::path& path, const std::string& rel, const Layer& layer, Report& report) {
        // Static, so the costly pattern is compiled once. The line must start with the hash, apart
        // from white space, so an include behind // is not counted. It captures the opening mark
        // and the header name.
        static const std::regex includeLine(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
        std::ifstream in(path);
        ++report.files;
        int lineNumber = 0;
        for (std::string line; std::getline(in, line);) {
            ++lineNumber;
            std::smatch match;
            if (!std::regex_search(line, match, includeLine)) continue;
            ++report.includes;
            const std::string header = match[2];
            // Angle brackets are tested against the system rules alone, quotes against the layers
            // alone.
            const std::string message =
                match[1] == "<" ? checkSystem(header, layer) : checkQuoted(path, rel, header, layer);
            if (!message.empty()) report.crossings.push_back({rel, lineNumber, message});
        }
    }

    std::string checkSystem(const std::string& header, const Layer& layer) const {
        for (const SystemRule& rule : rules_.systemRules) {
            // Rules match by prefix, so file also covers filesystem. Every matching rule must list
            // the layer, and the first that does not gives the message. A header no rule matches
            // is allowed.
            if (startsWith(header, rule.prefix) && !contains(rule.layers, layer.name)) {
                return layer.name + " may not include <" + header + ">; only " + joined(rule.layers) + " may";
            }
        }
        return {};
    }

    std::string checkQuoted(const fs::path& path, const std::string& rel, const std::string& header,
                            const Layer& layer) const {
        // Like a compiler, looks beside the including file first.
        std::vector<fs::path> candidates{path.parent_path() / header};
        for (const fs::path& dir : roots_) candidates.push_back(dir / header);
        // The compiler takes the first that exists; a forbidden one is named only when nothing
        // allowed would be found, so same-named headers in other layers raise no false alarm.
        std::string firstRefusal;
        for (const fs::path& candidate : candidates) {
            // A header found nowhere leaves no refusal, so it is not reported.
            if (!fs::is_regular_file(candidate)) continue;
            const std::string target = relativeTo(root_, candidate);
            // Files outside the root and the including file itself say nothing about layers.
            if (target.empty() || target == rel) continue;
            const std::string refusal = refusalFor(rel, target, layer);
            if (refusal.empty()) return {};
            if (firstRefusal.empty()) firstRefusal = refusal;
        }
        return firstRefusal;
    }

    std::string refusalFor(const std::string& rel, const std::string& target, const Layer& layer) const {
        // Tested before the layers, so a private header is refused even within one layer:
        // engine/base/src/b.h is open to files under engine/base/ and closed to engine/net/a.cpp.
        const std::string owner = privateOwner(target);
        if (!owner.empty() && !startsWith(rel, owner + "/")) {
            return target + " is private to " + owner;
        }
        const Layer* targetLayer = layerOf(rules_, target);
        // A header in the tree but in no layer's folder is refused as well, even for a layer that
        // allows everything.
        if (targetLayer == nullptr) return "includes " + target + ", which belongs to no layer";
        if (mayInclude(layer, *targetLayer)) return {};
        return layer.name + " may not include " + target + " (layer " + targetLayer->name + "); " +
               layer.name + " may include " + allowedText(layer);
    }

    static std::string joined(const std::vector<std::string>& names) {
        std::string text;
        for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
        return text;
    }

    fs::path root_;
    const Rules& rules_;
    std::vector<fs::path> roots_;
};

}  // namespace

bool readRules(const std::string& path, Rules& rules, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = path + ": cannot be read";
        return false;
    }
    // Earlier contents are dropped once the file opens. After a later failure the rules may be
    // partly filled, so callers should use them only on true.
    rules = Rules{};
    int lineNumber = 0;
    for (std::string line; std::getline(in, line);) {
        ++lineNumber;
        const std::string where = path + ":" + std::to_string(lineNumber) + ": ";
        if (const std::size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        const std::size_t colon = line.find(':');
        // Without a colon this takes the whole line, so blank and comment lines are skipped before
        // the missing colon is reported.
        std::vector<std::string> head = words(line.substr(0, colon));
        if (head.empty()) continue;
        if (colon == std::string::npos) {
            error = where + "expected ':' before the layers it may include";
            return false;
        }
        std::vector<std::string> tail = words(line.substr(colon + 1));
        // For example, layer ui src/ui src/menu : base declares layer ui with two folders, allowed
        // to include base besides itself.
        if (head[0] == "layer" && head.size() >= 3) {
            Layer layer{head[1], {head.begin() + 2, head.end()}, {}, false};
            for (const std::string& name : tail) {
                if (name == "*") {
                    layer.allowsEverything = true;
                } else {
                    layer.allowed.push_back(name);
                }
            }
            // layerOf adds its own slash, so one left at the end here would never match.
            for (std::string& folder : layer.folders) {
                while (!folder.empty() && folder.back() == '/') folder.pop_back();
            }
            rules.layers.push_back(std::move(layer));
        } else if (head[0] == "system" && head.size() == 2) {
            // With nothing after the colon the list is empty, and no layer may include headers
            // with that prefix.
            rules.systemRules.push_back({head[1], tail});
        } else {
            error = where + "expected 'layer NAME FOLDER... : LAYER...' or 'system PREFIX : LAYER...'";
            return false;
        }
    }
    // Names are checked after the whole file is read, so a layer may allow one declared further
    // down.
    std::vector<std::string> names;
    for (const Layer& layer : rules.layers) names.push_back(layer.name);
    for (const Layer& layer : rules.layers) {
        for (const std::string& name : layer.allowed) {
            if (!contains(names, name)) {
                error = path + ": layer " + layer.name + " allows unknown layer " + name;
                return false;
            }
        }
    }
    for (const SystemRule& rule : rules.systemRules) {
        for (const std::string& name : rule.layers) {
            if (!contains(names, name)) {
                error = path + ": system rule " + rule.prefix + " names unknown layer " + name;
                return false;
            }
        }
    }
    return true;
}

Report checkTree(const std::string& root, const Rules& rules) {
    return TreeChecker(root, rules).run();
}

}  // namespace layers
