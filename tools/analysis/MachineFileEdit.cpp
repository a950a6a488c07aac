/*
 * Writes whole numbers into a property list and checks the result by parsing it again. The input
 * is parsed first, and the edits are applied to that parsed copy to get the expected value. A
 * binary list is then written anew from it. For XML text, one scan records where values and
 * dictionary ends sit, and the edits become text splices applied from back to front. Both ways end
 * in the same check: the new bytes must parse to the expected value, or the caller gets a failure
 * instead of bytes.
 */
#include "MachineFileEdit.h"

#include <algorithm>
#include <optional>

#include "engine/base/PropertyList.h"

namespace analysis {

namespace {

// Where a value element sits in the text.
struct Element {
    std::size_t begin = 0;
    // One past the element's last character, so end - begin is the length a splice replaces.
    std::size_t end = 0;
};

// Where a dictionary's closing tag sits, and the indentation of its last key line.
struct DictionaryEnd {
    // Offset of the closing tag's '<', the reference point for inserting a new entry.
    std::size_t closing = 0;
    std::string lastKeyIndent;
    bool hasKey = false;
    std::string closingIndent;
};

// Turns the five named entities back into characters, so that a key read from the text compares
// equal to a plain path component. Numeric references and unknown entities stay as written.
std::string decodeEntities(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out += text[i];
            continue;
        }
        const std::pair<const char*, char> entities[] = {
            {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
        bool replaced = false;
        for (const auto& [name, c] : entities) {
            const std::string entity = name;
            if (text.compare(i, entity.size(), entity) == 0) {
                out += c;
                // The loop's own ++i takes the last step. Decoded output is not looked at again,
                // so "&amp;lt;" becomes "&lt;" and not '<'.
                i += entity.size() - 1;
                replaced = true;
                break;
            }
        }
        if (!replaced) out += text[i];
    }
    return out;
}

// The spaces and tabs that start the line holding position. The run stops at position at the
// latest, so the result is never longer than the distance from the line's start; the insertion
// arithmetic in editMachineFile relies on that.
std::string indentBefore(const std::string& text, std::size_t position) {
    std::size_t lineStart = text.rfind('\n', position == 0 ? 0 : position - 1);
    lineStart = lineStart == std::string::npos ? 0 : lineStart + 1;
    std::size_t end = lineStart;
    while (end < position && (text[end] == ' ' || text[end] == '\t')) ++end;
    return text.substr(lineStart, end - lineStart);
}

// A reader of the XML property list text that records where each value and dictionary is. It
// trusts the parser's verdict on well-formedness: the edited text is parsed again at the end.
class Locator {
public:
    // Keeps a reference, so the text must outlive the Locator and stay unchanged while its offsets
    // are in use.
    explicit Locator(const std::string& text) : text_(text) {}

    // Walks the tags once, with the open containers on stack_. Returns nothing on success,
    // otherwise the reason it stopped; value() and dictionary() are meaningful only after a
    // successful scan.
    std::optional<std::string> scan() {
        std::size_t at = 0;
        while (true) {
            std::size_t open = text_.find('<', at);
            if (open == std::string::npos) break;
            if (text_.compare(open, 4, "<!--") == 0) {
                std::size_t close = text_.find("-->", open + 4);
                if (close == std::string::npos) return std::string("unterminated comment");
                at = close + 3;
                continue;
            }
            std::size_t close = text_.find('>', open);
            if (close == std::string::npos) return std::string("unterminated tag");
            const std::string tag = text_.substr(open + 1, close - open - 1);
            at = close + 1;
            // Declarations and the outer plist tags hold no value, so they must not touch the
            // stack or the paths.
            if (tag.empty() || tag[0] == '?' || tag[0] == '!') continue;
            if (tag.rfind("plist", 0) == 0 || tag == "/plist") continue;
            if (tag == "/dict" || tag == "/array") {
                if (stack_.empty()) return std::string("unbalanced </" + tag.substr(1) + ">");
                if (tag == "/dict") {
                    DictionaryEnd end;
                    end.closing = open;
                    end.closingIndent = indentBefore(text_, open);
                    end.hasKey = stack_.back().lastKeyAt != std::string::npos;
                    if (end.hasKey) end.lastKeyIndent = indentBefore(text_, stack_.back().lastKeyAt);
                    // The path is taken while this dictionary is still on the stack. pathOf leaves
                    // out the innermost level, so the root gets an empty path and the dictionary
                    // under "Rewards" gets {"Rewards"}.
                    dictionaries_.emplace_back(pathOf(stack_.size()), end);
                }
                // The pop comes first, because finishValue() must act on the parent, for which the
                // closed container was one value.
                stack_.pop_back();
                finishValue();
                continue;
            }
            if (tag == "key") {
                std::size_t endKey = text_.find("</key>", at);
                if (endKey == std::string::npos) return std::string("unterminated <key>");
                if (stack_.empty()) return std::string("a key outside a dictionary");
                stack_.back().key = decodeEntities(text_.substr(at, endKey - at));
                // Stays set after the value is read, so at the closing tag it still points to the
                // last key, whose indentation a new entry copies.
                stack_.back().lastKeyAt = open;
                at = endKey + 6;
                continue;
            }
            // An empty container written as one self-closing tag is recorded below as a value, not
            // as a dictionary, so it offers no closing tag to insert before.
            const bool selfClosing = !tag.empty() && tag.back() == '/';
            const std::string name = selfClosing ? tag.substr(0, tag.size() - 1) : tag;
            if ((name == "dict" || name == "array") && !selfClosing) {
                stack_.push_back({name == "dict", "", std::string::npos, 0});
                continue;
            }
            // A scalar (or an empty container): its whole element.
            Element element;
            element.begin = open;
            if (selfClosing) {
                element.end = close + 1;
            } else {
                const std::string closing = "</" + name + ">";
                std::size_t endValue = text_.find(closing, at);
                if (endValue == std::string::npos) return "unterminated <" + name + ">";
                element.end = endValue + closing.size();
                at = element.end;
            }
            // The path has to be taken before finishValue() clears the key or advances the index.
            values_.emplace_back(currentPath(), element);
            finishValue();
        }
        return std::nullopt;
    }

    // A linear search that returns the first match, or null. The pointer leads into values_ and
    // lives as long as the Locator.
    const Element* value(const std::vector<std::string>& path) const {
        for (const auto& [where, element] : values_)
            if (where == path) return &element;
        return nullptr;
    }
    const DictionaryEnd* dictionary(const std::vector<std::string>& path) const {
        for (const auto& [where, end] : dictionaries_)
            if (where == path) return &end;
        return nullptr;
    }

private:
    // One open container. A dictionary uses key and lastKeyAt; an array uses index, the position
    // of the element being read.
    struct Level {
        bool dictionary = false;
        std::string key;
        std::size_t lastKeyAt = std::string::npos;
        std::size_t index = 0;
    };

    // Keys (or array indices) of the first depth levels.
    std::vector<std::string> pathOf(std::size_t depth) const {
        std::vector<std::string> path;
        // Written as i + 1 < depth because depth is 0 outside any container, where an unsigned
        // depth - 1 would wrap around.
        for (std::size_t i = 0; i + 1 < depth && i < stack_.size(); ++i)
            path.push_back(stack_[i].dictionary ? stack_[i].key : std::to_string(stack_[i].index));
        return path;
    }
    // The innermost level is included here: inside "Rewards", then "12_12_12", at key "chance",
    // the path is those three strings.
    std::vector<std::string> currentPath() const {
        std::vector<std::string> path = pathOf(stack_.size());
        if (!stack_.empty())
            path.push_back(stack_.back().dictionary ? stack_.back().key
                                                    : std::to_string(stack_.back().index));
        return path;
    }
    void finishValue() {
        if (stack_.empty()) return;
        if (stack_.back().dictionary) {
            stack_.back().key.clear();
        } else {
            ++stack_.back().index;
        }
    }

    const std::string& text_;
    std::vector<Level> stack_;
    std::vector<std::pair<std::vector<std::string>, Element>> values_;
    std::vector<std::pair<std::vector<std::string>, DictionaryEnd>> dictionaries_;
};

// Counterpart of decodeEntities for the characters escaped in a key's text. Quotes may stand
// unescaped between tags.
std::string escapeKey(const std::string& key) {
    std::string out;
    for (char c : key) {
        if (c == '&') {
            out += "&amp;";
        } else if (c == '<') {
            out += "&lt;";
        } else if (c == '>') {
            out += "&gt;";
        } else {
            out += c;
        }
    }
    return out;
}

void applyToMap(engine::VariantMap& root, const FileEdit& edit) {
    engine::VariantMap* map = &root;
    for (std::size_t i = 0; i + 1 < edit.path.size(); ++i) map = &(*map)[edit.path[i]].asMap();
    (*map)[edit.path.back()] = engine::Variant(edit.value);
}

// Tests the leading signature; shorter or empty input simply compares unequal.
bool isBinary(const std::string& bytes) {
    return bytes.compare(0, 6, "bplist") == 0;
}

}  // namespace

engine::Result<EditedFile> editMachineFile(const std::string& bytes, const std::vector<FileEdit>& edits) {
    using Failure = engine::Result<EditedFile>;
    engine::Result<engine::Variant> parsed = engine::parsePropertyList(bytes);
    if (!parsed.ok()) return Failure::failure(parsed.error());
    // A separate value that receives the edits, used as the source of the binary form and as the
    // yardstick of the final check.
    engine::Variant expected = parsed.value();
    for (const FileEdit& edit : edits) {
        if (edit.path.empty()) return Failure::failure("an edit without a key");
        applyToMap(expected.asMap(), edit);
    }

    EditedFile edited;
    if (isBinary(bytes)) {
        edited.bytes = engine::writeBinaryPropertyList(expected);
        edited.method = EditMethod::BinaryRewritten;
    } else {
        Locator locator(bytes);
        if (std::optional<std::string> fault = locator.scan()) return Failure::failure(*fault);
        // Replacements from the end of the text backwards keep the earlier positions valid.
        struct Splice {
            std::size_t begin, end;
            std::string text;
        };
        std::vector<Splice> splices;
        for (const FileEdit& edit : edits) {
            const std::string number = "<integer>" + std::to_string(edit.value) + "</integer>";
            // A present value is replaced whole, tags included, so a number stored as another
            // element type becomes an integer.
            if (const Element* element = locator.value(edit.path)) {
                splices.push_back({element->begin, element->end, number});
                continue;
            }
            const std::vector<std::string> parent(edit.path.begin(), edit.path.end() - 1);
            const DictionaryEnd* end = locator.dictionary(parent);
            // Missing intermediate dictionaries are not created in the text; the direct parent
            // must already be there with its own closing tag.
            if (end == nullptr) return Failure::failure("no dictionary to hold the value");
            // Without a key to imitate, the entry is indented one tab deeper than the closing tag.
            const std::string indent = end->hasKey ? end->lastKeyIndent : end->closingIndent + "\t";
            const std::string entry =
                indent + "<key>" + escapeKey(edit.path.back()) + "</key>\n" + indent + number + "\n";
            // The entry goes on lines of its own before the closing tag's line.
            const std::size_t lineStart = end->closing - end->closingIndent.size();
            // True when nothing but indentation precedes the closing tag. For an empty dictionary
            // opened and closed on one line it is false, and the branch below adds the line breaks
            // itself.
            const bool ownLine = lineStart > 0 && bytes[lineStart - 1] == '\n';
            if (ownLine) {
                splices.push_back({lineStart, lineStart, entry});
            } else {
                splices.push_back({end->closing, end->closing, "\n" + entry + end->closingIndent});
            }
        }
        // Two entries added to one dictionary share the same begin. Each goes in at that offset,
        // so the one applied later ends up in front of the earlier one.
        std::stable_sort(splices.begin(), splices.end(),
                         [](const Splice& a, const Splice& b) { return a.begin > b.begin; });
        edited.bytes = bytes;
        for (const Splice& splice : splices)
            edited.bytes.replace(splice.begin, splice.end - splice.begin, splice.text);
    }

    engine::Result<engine::Variant> reread = engine::parsePropertyList(edited.bytes);
    if (!reread.ok()) return Failure::failure("the edited file does not parse: " + reread.error());
    // Catches a splice that still parses but changed something else, such as a different value or
    // a lost key.
    if (!(reread.value() == expected))
        return Failure::failure("the edited file does not read back as the intended machine");
    return Failure::success(std::move(edited));
}

}  // namespace analysis
