#include "engine/base/PropertyList.h"

#include <plist/plist.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace engine {
namespace {

// libplist recurses while parsing, converting and freeing, and a binary list can share one object
// from many places (each reference is parsed again). Both bounds are checked before libplist sees
// the bytes, so a hostile file can neither exhaust the stack nor blow up in memory. An XML list is
// held to the same bounds, counting its elements (keys included, as binary keys are objects).
constexpr int kMaxDepth = 256;
constexpr uint64_t kMaxObjects = 1u << 20;

constexpr std::string_view kBinaryMagic = "bplist00";
// libplist counts dates from 2001-01-01; the engine from 1970-01-01.
constexpr double kAppleEpochOffset = 978307200.0;

const std::string kNulInString = "a string holds a NUL character";
const std::string kTooDeep = "nesting deeper than " + std::to_string(kMaxDepth) + " levels";
const std::string kTooMany = "more than " + std::to_string(kMaxObjects) + " objects";
const std::string kBrokenBinary = "truncated or damaged binary property list";

struct PlistDeleter {
    void operator()(void* node) const {
        if (node) plist_free(node);
    }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// ---------------------------------------------------------------------------------------------
// Binary structure check: object graph depth, size and cycles, with no recursion.

uint64_t readBigEndian(const unsigned char* bytes, std::size_t count) {
    uint64_t value = 0;
    for (std::size_t i = 0; i < count; ++i) value = (value << 8) | bytes[i];
    return value;
}

class BinaryScan {
public:
    explicit BinaryScan(std::string_view bytes)
        : data_(reinterpret_cast<const unsigned char*>(bytes.data())), size_(bytes.size()) {}

    // Empty on success, else the failure message.
    std::string run() {
        if (size_ < kBinaryMagic.size() + 32) return kBrokenBinary;
        const unsigned char* trailer = data_ + size_ - 32;
        offsetSize_ = trailer[6];
        refSize_ = trailer[7];
        objectCount_ = readBigEndian(trailer + 8, 8);
        uint64_t top = readBigEndian(trailer + 16, 8);
        tableOffset_ = readBigEndian(trailer + 24, 8);
        if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8) return kBrokenBinary;
        if (objectCount_ == 0 || top >= objectCount_) return kBrokenBinary;
        if (objectCount_ > kMaxObjects) return kTooMany;
        uint64_t tableEnd = size_ - 32;
        if (tableOffset_ < kBinaryMagic.size() || tableOffset_ > tableEnd) return kBrokenBinary;
        if (objectCount_ > (tableEnd - tableOffset_) / offsetSize_) return kBrokenBinary;

        state_.assign(objectCount_, State::Unseen);
        height_.assign(objectCount_, 0);
        weight_.assign(objectCount_, 0);
        return walk(top);
    }

private:
    enum class State : unsigned char { Unseen, Open, Done };

    struct Frame {
        uint64_t object;
        uint64_t refsAt;  // file offset of the first reference
        uint64_t refCount;
        uint64_t next;  // index of the next reference to visit
        int height;
        uint64_t weight;
    };

    // Whether a UTF-16 string (a value or a key) holds a NUL unit: the library hands such text out
    // through C-string getters that assert on it.
    bool utf16HoldsNul(uint64_t object) const {
        uint64_t offset = readBigEndian(data_ + tableOffset_ + object * offsetSize_, offsetSize_);
        if (offset < kBinaryMagic.size() || offset >= tableOffset_) return false;
        const unsigned char marker = data_[offset];
        if ((marker >> 4) != 0x6) return false;
        uint64_t count = marker & 0x0F;
        uint64_t at = offset + 1;
        if (count == 0x0F) {
            if (at >= tableOffset_) return false;
            const unsigned char intMarker = data_[at];
            if ((intMarker >> 4) != 0x1 || (intMarker & 0x0F) > 3) return false;
            const std::size_t width = std::size_t{1} << (intMarker & 0x0F);
            if (at + 1 + width > tableOffset_) return false;
            count = readBigEndian(data_ + at + 1, width);
            at += 1 + width;
        }
        for (uint64_t unit = 0; unit < count && at + 2 * unit + 1 < tableOffset_; ++unit) {
            if (data_[at + 2 * unit] == 0 && data_[at + 2 * unit + 1] == 0) return true;
        }
        return false;
    }

    // Reads the references of one object; refCount 0 for scalars.
    bool describe(uint64_t object, uint64_t& refsAt, uint64_t& refCount) const {
        uint64_t offset = readBigEndian(data_ + tableOffset_ + object * offsetSize_, offsetSize_);
        if (offset < kBinaryMagic.size() || offset >= tableOffset_) return false;
        unsigned char marker = data_[offset];
        unsigned kind = marker >> 4;
        refCount = 0;
        refsAt = 0;
        if (kind != 0xA && kind != 0xC && kind != 0xD) return true;
        uint64_t count = marker & 0x0F;
        uint64_t at = offset + 1;
        if (count == 0x0F) {
            if (at >= tableOffset_) return false;
            unsigned char intMarker = data_[at];
            if ((intMarker >> 4) != 0x1 || (intMarker & 0x0F) > 3) return false;
            std::size_t width = std::size_t{1} << (intMarker & 0x0F);
            if (at + 1 + width > tableOffset_) return false;
            count = readBigEndian(data_ + at + 1, width);
            at += 1 + width;
        }
        if (kind == 0xD) {
            if (count > std::numeric_limits<uint64_t>::max() / 2) return false;
            count *= 2;
        }
        if (count > (tableOffset_ - at) / refSize_) return false;
        refsAt = at;
        refCount = count;
        return true;
    }

    std::string walk(uint64_t top) {
        std::vector<Frame> stack;
        auto open = [&](uint64_t object) -> std::string {
            uint64_t refsAt = 0;
            uint64_t refCount = 0;
            if (!describe(object, refsAt, refCount)) return kBrokenBinary;
            if (utf16HoldsNul(object)) return kNulInString;
            if (refCount == 0 && !isContainer(object)) {
                state_[object] = State::Done;
                weight_[object] = 1;
                return {};
            }
            if (static_cast<int>(stack.size()) >= kMaxDepth) return kTooDeep;
            state_[object] = State::Open;
            stack.push_back(Frame{object, refsAt, refCount, 0, 1, 1});
            return {};
        };
        if (std::string error = open(top); !error.empty()) return error;
        while (!stack.empty()) {
            Frame& frame = stack.back();
            if (frame.next == frame.refCount) {
                state_[frame.object] = State::Done;
                height_[frame.object] = frame.height;
                weight_[frame.object] = frame.weight;
                Frame done = frame;
                stack.pop_back();
                if (!stack.empty()) absorb(stack.back(), done.height, done.weight);
                if (!stack.empty() && stack.back().weight > kMaxObjects) return kTooMany;
                continue;
            }
            uint64_t child = readBigEndian(data_ + frame.refsAt + frame.next * refSize_, refSize_);
            ++frame.next;
            if (child >= objectCount_) return kBrokenBinary;
            switch (state_[child]) {
                case State::Open:
                    return kBrokenBinary;  // a container that contains itself
                case State::Done:
                    if (static_cast<int>(stack.size()) + height_[child] > kMaxDepth) return kTooDeep;
                    absorb(frame, height_[child], weight_[child]);
                    if (frame.weight > kMaxObjects) return kTooMany;
                    break;
                case State::Unseen: {
                    std::size_t before = stack.size();
                    if (std::string error = open(child); !error.empty()) return error;
                    if (stack.size() == before) {
                        // A scalar: counts once, no depth.
                        absorb(stack.back(), 0, 1);
                        if (stack.back().weight > kMaxObjects) return kTooMany;
                    }
                    break;
                }
            }
        }
        return {};
    }

    bool isContainer(uint64_t object) const {
        uint64_t offset = readBigEndian(data_ + tableOffset_ + object * offsetSize_, offsetSize_);
        unsigned kind = data_[offset] >> 4;
        return kind == 0xA || kind == 0xC || kind == 0xD;
    }

    static void absorb(Frame& parent, int childHeight, uint64_t childWeight) {
        if (childHeight + 1 > parent.height) parent.height = childHeight + 1;
        parent.weight += childWeight;
    }

    const unsigned char* data_;
    uint64_t size_;
    unsigned offsetSize_ = 0;
    unsigned refSize_ = 0;
    uint64_t objectCount_ = 0;
    uint64_t tableOffset_ = 0;
    std::vector<State> state_;
    std::vector<int> height_;
    std::vector<uint64_t> weight_;
};

// ---------------------------------------------------------------------------------------------
// XML structure check: nesting of arrays and dictionaries and the number of elements, counted over
// the markup only.

std::string scanXmlStructure(std::string_view text) {
    int depth = 0;
    uint64_t objects = 0;
    std::size_t at = 0;
    auto skipPast = [&](std::string_view terminator) {
        std::size_t end = text.find(terminator, at);
        at = end == std::string_view::npos ? text.size() : end + terminator.size();
    };
    // Whether the element name at `from` is exactly `tag` (a name ends at '>', '/' or white space).
    auto nameIs = [&](std::size_t from, std::string_view tag) {
        std::size_t end = from + tag.size();
        if (end >= text.size() || text[from] != tag[0] || text.substr(from, tag.size()) != tag) return false;
        char after = text[end];
        return after == '>' || after == '/' || after == ' ' || after == '\t' || after == '\n' ||
               after == '\r';
    };
    while ((at = text.find('<', at)) != std::string_view::npos) {
        const char next = at + 1 < text.size() ? text[at + 1] : '\0';
        if (next == '!' || next == '?') {
            std::string_view rest = text.substr(at);
            if (rest.starts_with("<!--")) {
                skipPast("-->");
            } else if (rest.starts_with("<![CDATA[")) {
                skipPast("]]>");
            } else if (next == '?') {
                skipPast("?>");
            } else {
                skipPast(">");
            }
            continue;
        }
        const bool closing = next == '/';
        const std::size_t nameStart = at + (closing ? 2 : 1);
        // A name holds no '>', so the markup ends at the first one after its start.
        const std::size_t close = text.find('>', nameStart);
        if (close == std::string_view::npos) break;  // unfinished markup; the parser refuses it
        const bool selfClosing = !closing && text[close - 1] == '/';
        if (!closing && !nameIs(nameStart, "plist") && ++objects > kMaxObjects) return kTooMany;
        if (nameIs(nameStart, "array") || nameIs(nameStart, "dict")) {
            if (closing) {
                // Stray closing tags must not buy room for deeper nesting later.
                if (depth > 0) --depth;
            } else if (!selfClosing && ++depth > kMaxDepth) {
                return kTooDeep;
            }
        }
        at = close + 1;
    }
    return {};
}

// ---------------------------------------------------------------------------------------------
// Conversion from libplist nodes.

std::string takeString(char* text) {
    std::string result = text ? text : "";
    std::free(text);
    return result;
}

bool isPlainText(const std::string& text);

bool convert(plist_t node, int depth, Variant& out, std::string& error) {
    switch (plist_get_node_type(node)) {
        case PLIST_BOOLEAN: {
            uint8_t value = 0;
            plist_get_bool_val(node, &value);
            out = Variant(value != 0);
            return true;
        }
        case PLIST_UINT: {
            // Stored unsigned; negative integers come back as two's complement.
            uint64_t value = 0;
            plist_get_uint_val(node, &value);
            out = Variant(static_cast<int64_t>(value));
            return true;
        }
        case PLIST_UID: {
            uint64_t value = 0;
            plist_get_uid_val(node, &value);
            out = Variant(static_cast<int64_t>(value));
            return true;
        }
        case PLIST_REAL: {
            double value = 0.0;
            plist_get_real_val(node, &value);
            out = Variant(value);
            return true;
        }
        case PLIST_DATE: {
            int32_t seconds = 0;
            int32_t micros = 0;
            plist_get_date_val(node, &seconds, &micros);
            // libplist truncates toward zero and hands out the fraction without its sign, so a
            // date before 2001 is whole seconds minus the fraction. (Within the one second just
            // before 2001 the sign is lost for good.)
            double fraction = micros / 1e6;
            out = Variant(kAppleEpochOffset + seconds + (seconds < 0 ? -fraction : fraction));
            return true;
        }
        case PLIST_STRING: {
            // Read by length: a binary list may hold a NUL inside a string, which the C-string
            // getter asserts on and no text of ours can carry.
            uint64_t length = 0;
            const char* text = plist_get_string_ptr(node, &length);
            const std::string value(text ? text : "", text ? length : 0);
            if (value.find('\0') != std::string::npos) {
                error = kNulInString;
                return false;
            }
            out = Variant(value);
            return true;
        }
        case PLIST_KEY: {
            char* text = nullptr;
            plist_get_key_val(node, &text);
            out = Variant(takeString(text));
            return true;
        }
        case PLIST_DATA: {
            char* bytes = nullptr;
            uint64_t length = 0;
            plist_get_data_val(node, &bytes, &length);
            std::string raw(bytes ? bytes : "", bytes ? length : 0);
            std::free(bytes);
            out = Variant(std::move(raw));
            return true;
        }
        case PLIST_ARRAY: {
            if (depth > kMaxDepth) {
                error = kTooDeep;
                return false;
            }
            VariantList list;
            list.reserve(plist_array_get_size(node));
            // By iterator: a parsed array has no index, so fetching item i walks i nodes.
            plist_array_iter iter = nullptr;
            plist_array_new_iter(node, &iter);
            bool ok = true;
            while (iter) {
                plist_t value = nullptr;
                plist_array_next_item(node, iter, &value);
                if (!value) break;
                Variant item;
                if (!convert(value, depth + 1, item, error)) {
                    ok = false;
                    break;
                }
                if (!item.isNull()) list.push_back(std::move(item));
            }
            std::free(iter);
            if (!ok) return false;
            out = Variant(std::move(list));
            return true;
        }
        case PLIST_DICT: {
            if (depth > kMaxDepth) {
                error = kTooDeep;
                return false;
            }
            VariantMap map;
            plist_dict_iter iter = nullptr;
            plist_dict_new_iter(node, &iter);
            bool ok = true;
            while (iter) {
                char* key = nullptr;
                plist_t value = nullptr;
                plist_dict_next_item(node, iter, &key, &value);
                if (!value) {
                    std::free(key);
                    break;
                }
                std::string name = takeString(key);
                // Values that are not text travel as data; a key cannot, so the writers could not
                // give such a list back.
                if (!isPlainText(name)) {
                    error = "a key is not plain UTF-8 text";
                    ok = false;
                    break;
                }
                Variant item;
                if (!convert(value, depth + 1, item, error)) {
                    ok = false;
                    break;
                }
                if (!item.isNull()) map[std::move(name)] = std::move(item);
            }
            std::free(iter);
            if (!ok) return false;
            out = Variant(std::move(map));
            return true;
        }
        default:
            // A null object or anything libplist cannot name is left out.
            out = Variant();
            return true;
    }
}

// ---------------------------------------------------------------------------------------------
// Conversion to libplist nodes.

// Text a property-list string can carry unchanged: UTF-8 without NULs or control characters.
bool isPlainText(const std::string& text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t size = text.size();
    for (std::size_t i = 0; i < size;) {
        unsigned char lead = bytes[i];
        if (lead < 0x80) {
            if (lead < 0x20 && lead != '\t' && lead != '\n' && lead != '\r') return false;
            if (lead == 0x7F) return false;
            ++i;
            continue;
        }
        std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
        if (length == 0 || lead > 0xF4 || i + length > size) return false;
        uint32_t code = lead & (0x3F >> (length - 1));
        for (std::size_t k = 1; k < length; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80) return false;
            code = (code << 6) | (bytes[i + k] & 0x3F);
        }
        bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
        if (overlong || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

plist_t toNode(const Variant& value) {
    switch (value.getType()) {
        case Variant::Type::Null:
            return nullptr;
        case Variant::Type::Bool:
            return plist_new_bool(value.asBool() ? 1 : 0);
        case Variant::Type::Int:
            return plist_new_uint(static_cast<uint64_t>(value.asInt64()));
        case Variant::Type::Float:
        case Variant::Type::Double:
            return plist_new_real(value.asDouble());
        case Variant::Type::String: {
            // Raw bytes (data read from a list, say) go out as data so nothing is cut at a NUL
            // or mangled by the writer's text conversion; they read back as the same string.
            const std::string text = value.asString();
            if (isPlainText(text)) return plist_new_string(text.c_str());
            return plist_new_data(text.data(), text.size());
        }
        case Variant::Type::List: {
            plist_t array = plist_new_array();
            for (const Variant& item : value.asList()) {
                if (plist_t child = toNode(item)) plist_array_append_item(array, child);
            }
            return array;
        }
        case Variant::Type::Map: {
            plist_t dict = plist_new_dict();
            for (const auto& [key, item] : value.asMap()) {
                if (plist_t child = toNode(item)) plist_dict_set_item(dict, key.c_str(), child);
            }
            return dict;
        }
    }
    return nullptr;
}

}  // namespace

Result<Variant> parsePropertyList(std::string_view bytes) {
    if (bytes.empty()) return Result<Variant>::failure("empty file");
    if (bytes.size() > std::numeric_limits<uint32_t>::max())
        return Result<Variant>::failure("file too large");

    plist_t root = nullptr;
    if (bytes.starts_with(kBinaryMagic)) {
        if (std::string error = BinaryScan(bytes).run(); !error.empty()) {
            return Result<Variant>::failure(error);
        }
        plist_from_bin(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
        if (!root) return Result<Variant>::failure(kBrokenBinary);
    } else {
        std::string_view text = bytes;
        if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
        if (text.find("<plist") == std::string_view::npos) {
            return Result<Variant>::failure("not a property list");
        }
        if (std::string error = scanXmlStructure(text); !error.empty())
            return Result<Variant>::failure(error);
        plist_from_xml(text.data(), static_cast<uint32_t>(text.size()), &root);
        if (!root) return Result<Variant>::failure("malformed XML property list");
    }
    PlistPtr owner(root);

    Variant result;
    std::string error;
    if (!convert(root, 1, result, error)) return Result<Variant>::failure(error);
    return Result<Variant>::success(std::move(result));
}

std::string writeXmlPropertyList(const Variant& root) {
    PlistPtr node(toNode(root));
    if (!node) return {};
    char* text = nullptr;
    uint32_t length = 0;
    plist_to_xml(node.get(), &text, &length);
    std::string result(text ? text : "", text ? length : 0);
    plist_to_xml_free(text);
    return result;
}

std::string writeBinaryPropertyList(const Variant& root) {
    PlistPtr node(toNode(root));
    if (!node) return {};
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(node.get(), &bytes, &length);
    std::string result(bytes ? bytes : "", bytes ? length : 0);
    plist_to_bin_free(bytes);
    return result;
}

}  // namespace engine
