#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class Variant;
/// String-keyed map of variants, ordered by key so iteration is reproducible.
using VariantMap = std::map<std::string, Variant>;
/// List of variants.
using VariantList = std::vector<Variant>;

/// Tagged value: null, bool, int, float, double, string, list or map.
class Variant {
public:
    enum class Type { Null, Bool, Int, Float, Double, String, List, Map };

    Variant() = default;
    Variant(bool value);
    Variant(int value);
    Variant(int64_t value);
    Variant(unsigned int value);
    Variant(float value);
    Variant(double value);
    Variant(const char* value);
    Variant(std::string value);
    Variant(VariantList value);
    Variant(VariantMap value);
    Variant(const Variant& other);
    Variant(Variant&& other) noexcept;
    Variant& operator=(const Variant& other);
    Variant& operator=(Variant&& other) noexcept;
    ~Variant();

    /// The kind of value held.
    Type getType() const { return type_; }
    bool isNull() const { return type_ == Type::Null; }
    /// Whether the value is an int, float or double.
    bool isNumber() const { return type_ == Type::Int || type_ == Type::Float || type_ == Type::Double; }

    /// Integer value: numbers truncated and saturated to 32 bits, bools as 0/1, text by its leading decimal
    /// number.
    int asInt() const;
    /// Integer value in 64 bits, converted like asInt.
    int64_t asInt64() const;
    /// Floating value; text by its leading number, bools as 0/1.
    double asDouble() const;
    /// Floating value in single precision.
    float asFloat() const;
    /// Truth value: numbers are true when non-zero; text is false when empty, "0", "false" or "no" (any
    /// case).
    bool asBool() const;
    /// Text form: numbers in their shortest decimal form, bools as "true"/"false"; empty for null, lists and
    /// maps.
    std::string asString() const;
    /// The held list, or an empty list when the value is not a list.
    const VariantList& asList() const;
    /// The held map, or an empty map when the value is not a map.
    const VariantMap& asMap() const;
    /// Mutable list; turns the value into an empty list first when it is not one.
    VariantList& asList();
    /// Mutable map; turns the value into an empty map first when it is not one.
    VariantMap& asMap();

    /// Name of a type for messages ("integer", "dictionary", ...).
    static const char* typeName(Type type);

    bool operator==(const Variant& other) const;

private:
    void clear();
    void copyFrom(const Variant& other);

    Type type_ = Type::Null;
    bool bool_ = false;
    int64_t int_ = 0;
    float float_ = 0.0f;
    double double_ = 0.0;
    std::string string_;
    std::unique_ptr<VariantList> list_;
    std::unique_ptr<VariantMap> map_;
};

/// Value stored under key, or null when the map has none.
const Variant& valueForKey(const VariantMap& map, const std::string& key);

}  // namespace engine
