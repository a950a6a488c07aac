/*
 * Holds one value of a changing type and converts it on request. The type tag decides which field
 * counts, and the readers switch on it, falling back to zero, false or an empty value where no
 * conversion exists. Lists and maps live on the heap and are owned by one value, so copies are
 * deep and moves hand the pointer over. The tag and the pointers change together: a List tag means
 * a non-null list, which the accessors and the comparison dereference unchecked.
 */
#include "engine/base/Variant.h"

#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace engine {
namespace {

// Shared results for lookups that find nothing, so those functions can return a reference instead
// of a copy.
const VariantList kEmptyList;
const VariantMap kEmptyMap;
const Variant kNullVariant;

// Casting a double outside the int64 range is undefined, so the limits are tested first. The bound
// is 2^63, because INT64_MAX itself has no exact double; NaN fails both comparisons and needs its
// own test.
int64_t saturateToInt64(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 9.2233720368547758e18) return INT64_MAX;
    if (value <= -9.2233720368547758e18) return INT64_MIN;
    return static_cast<int64_t>(value);
}

int saturateToInt(int64_t value) {
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

// Tries one significant digit, then two, and so on: 0.1 stops at "0.1", where 17 digits would give
// "0.10000000000000001". NaN equals nothing, so it falls through to the 17-digit buffer.
std::string formatDouble(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    // Prefer the shortest text that reads back to the same value.
    for (int precision = 1; precision <= 17; ++precision) {
        char shorter[64];
        std::snprintf(shorter, sizeof shorter, "%.*g", precision, value);
        if (std::strtod(shorter, nullptr) == value) return shorter;
    }
    return buffer;
}

// A float gets the shortest text that reads back to the same float, not to its widened double.
std::string formatFloat(float value) {
    // Nine significant digits are enough to tell any two floats apart. 0.1f gives "0.1" here,
    // though its widened double would need "0.10000000149011612".
    for (int precision = 1; precision <= 9; ++precision) {
        char shorter[64];
        std::snprintf(shorter, sizeof shorter, "%.*g", precision, static_cast<double>(value));
        if (std::strtof(shorter, nullptr) == value) return shorter;
    }
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.9g", static_cast<double>(value));
    return buffer;
}

}  // namespace

Variant::Variant(bool value) : type_(Type::Bool), bool_(value) {}
Variant::Variant(int value) : type_(Type::Int), int_(value) {}
Variant::Variant(int64_t value) : type_(Type::Int), int_(value) {}
Variant::Variant(unsigned int value) : type_(Type::Int), int_(value) {}
Variant::Variant(float value) : type_(Type::Float), float_(value) {}
Variant::Variant(double value) : type_(Type::Double), double_(value) {}
// A null pointer becomes an empty string, not a null value. Without this overload a string literal
// would convert to bool.
Variant::Variant(const char* value) : type_(Type::String), string_(value ? value : "") {}
Variant::Variant(std::string value) : type_(Type::String), string_(std::move(value)) {}
Variant::Variant(VariantList value)
    : type_(Type::List), list_(std::make_unique<VariantList>(std::move(value))) {}
Variant::Variant(VariantMap value) : type_(Type::Map), map_(std::make_unique<VariantMap>(std::move(value))) {}

Variant::Variant(const Variant& other) {
    copyFrom(other);
}

Variant::Variant(Variant&& other) noexcept
    : type_(other.type_),
      bool_(other.bool_),
      int_(other.int_),
      float_(other.float_),
      double_(other.double_),
      string_(std::move(other.string_)),
      list_(std::move(other.list_)),
      map_(std::move(other.map_)) {
    // The source becomes null because its list or map pointer has just been taken; keeping the old
    // tag would leave it pointing at nothing.
    other.type_ = Type::Null;
    other.int_ = 0;
}

Variant& Variant::operator=(const Variant& other) {
    if (this != &other) {
        // The copy is complete before the old content is released, so assigning a value from
        // inside this one's own list or map works.
        Variant copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Variant& Variant::operator=(Variant&& other) noexcept {
    if (this != &other) {
        type_ = other.type_;
        bool_ = other.bool_;
        int_ = other.int_;
        float_ = other.float_;
        double_ = other.double_;
        string_ = std::move(other.string_);
        list_ = std::move(other.list_);
        map_ = std::move(other.map_);
        other.type_ = Type::Null;
        other.int_ = 0;
    }
    return *this;
}

Variant::~Variant() = default;

void Variant::clear() {
    type_ = Type::Null;
    bool_ = false;
    int_ = 0;
    float_ = 0.0f;
    double_ = 0.0;
    string_.clear();
    list_.reset();
    map_.reset();
}

void Variant::copyFrom(const Variant& other) {
    type_ = other.type_;
    bool_ = other.bool_;
    int_ = other.int_;
    float_ = other.float_;
    double_ = other.double_;
    string_ = other.string_;
    // Copies the whole container, and through its elements everything nested in it, so later edits
    // to either value don't reach the other.
    list_ = other.list_ ? std::make_unique<VariantList>(*other.list_) : nullptr;
    map_ = other.map_ ? std::make_unique<VariantMap>(*other.map_) : nullptr;
}

int64_t Variant::asInt64() const {
    switch (type_) {
        case Type::Bool:
            return bool_ ? 1 : 0;
        case Type::Int:
            return int_;
        case Type::Float:
            return saturateToInt64(float_);
        case Type::Double:
            return saturateToInt64(double_);
        case Type::String: {
            errno = 0;
            // Reads the leading decimal digits and ignores the rest: "12abc" gives 12, "abc" gives
            // 0, and "1e3" gives 1 although asDouble reads it as 1000. Numbers out of range stop
            // at the int64 limits.
            long long parsed = std::strtoll(string_.c_str(), nullptr, 10);
            return parsed;
        }
        default:
            return 0;
    }
}

int Variant::asInt() const {
    // Narrows in two saturating steps: a double of 1e10 passes through int64 unchanged, then
    // becomes INT_MAX.
    return saturateToInt(asInt64());
}

double Variant::asDouble() const {
    switch (type_) {
        case Type::Bool:
            return bool_ ? 1.0 : 0.0;
        case Type::Int:
            return static_cast<double>(int_);
        case Type::Float:
            return float_;
        case Type::Double:
            return double_;
        case Type::String:
            return std::strtod(string_.c_str(), nullptr);
        default:
            return 0.0;
    }
}

float Variant::asFloat() const {
    return static_cast<float>(asDouble());
}

bool Variant::asBool() const {
    switch (type_) {
        case Type::Bool:
            return bool_;
        case Type::Int:
            return int_ != 0;
        case Type::Float:
            return float_ != 0.0f;
        case Type::Double:
            return double_ != 0.0;
        case Type::String: {
            std::string lower;
            for (char c : string_) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            // Any other text counts as true, including "0.0" and "off"; case is ignored, so
            // "False" is false.
            return !(lower.empty() || lower == "0" || lower == "false" || lower == "no");
        }
        default:
            return false;
    }
}

std::string Variant::asString() const {
    switch (type_) {
        case Type::Bool:
            return bool_ ? "true" : "false";
        case Type::Int: {
            char buffer[32];
            std::snprintf(buffer, sizeof buffer, "%" PRId64, int_);
            return buffer;
        }
        case Type::Float:
            return formatFloat(float_);
        case Type::Double:
            return formatDouble(double_);
        case Type::String:
            return string_;
        default:
            return std::string();
    }
}

const VariantList& Variant::asList() const {
    return type_ == Type::List ? *list_ : kEmptyList;
}
const VariantMap& Variant::asMap() const {
    return type_ == Type::Map ? *map_ : kEmptyMap;
}

// Asking for a mutable list turns a value of another type into an empty list and discards what it
// held. Use the const overload to look without changing anything.
VariantList& Variant::asList() {
    if (type_ != Type::List) {
        clear();
        type_ = Type::List;
        list_ = std::make_unique<VariantList>();
    }
    return *list_;
}

// Converts in the same destructive way as the mutable list accessor.
VariantMap& Variant::asMap() {
    if (type_ != Type::Map) {
        clear();
        type_ = Type::Map;
        map_ = std::make_unique<VariantMap>();
    }
    return *map_;
}

const char* Variant::typeName(Type type) {
    switch (type) {
        case Type::Null:
            return "null";
        case Type::Bool:
            return "boolean";
        case Type::Int:
            return "integer";
        case Type::Float:
            return "real";
        case Type::Double:
            return "real";
        case Type::String:
            return "string";
        case Type::List:
            return "array";
        case Type::Map:
            return "dictionary";
    }
    return "unknown";
}

bool Variant::operator==(const Variant& other) const {
    if (type_ != other.type_) {
        // Numbers of different types compare as doubles: integer 1 equals 1.0, but 0.1f differs
        // from 0.1 because widening keeps the float's rounding.
        if (isNumber() && other.isNumber()) return asDouble() == other.asDouble();
        return false;
    }
    switch (type_) {
        case Type::Null:
            return true;
        case Type::Bool:
            return bool_ == other.bool_;
        case Type::Int:
            return int_ == other.int_;
        case Type::Float:
            return float_ == other.float_;
        case Type::Double:
            return double_ == other.double_;
        case Type::String:
            return string_ == other.string_;
        case Type::List:
            // Compares the contents, not the pointers, and recurses through nested values.
            return *list_ == *other.list_;
        case Type::Map:
            return *map_ == *other.map_;
    }
    return false;
}

// A missing key gives the shared null value, so the result can be converted without a check. A
// found value is a reference into the map and lasts only as long as its entry.
const Variant& valueForKey(const VariantMap& map, const std::string& key) {
    auto found = map.find(key);
    return found == map.end() ? kNullVariant : found->second;
}

}  // namespace engine
