/*
 * Checks parsePropertyList against the two writers, against libplist and against lists made by
 * hand. Round-trip tests run once per writer: a Variant is written, parsed again and compared.
 * Shapes that no writer would produce come from BinaryBuilder or from text helpers such as
 * nestedXml and xmlListOf. Most refusals are compared with their exact reason. Two bounds run
 * through the file, 256 levels of nesting and 1048576 objects, and several tests stand right at
 * the bound and one past it.
 */
#include <gtest/gtest.h>
#include <plist/plist.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "engine/base/PropertyList.h"

namespace {

using engine::parsePropertyList;
using engine::Variant;
using engine::VariantList;
using engine::VariantMap;

// Builds binary property lists object by object, for shapes no writer produces.
class BinaryBuilder {
public:
    /// Adds an array of the given object indexes; returns its index.
    uint64_t array(const std::vector<uint64_t>& items) { return add(0xA0, items); }
    /// Adds an empty array.
    uint64_t emptyArray() { return add(0xA0, {}); }
    /// Adds an integer 0..255.
    uint64_t smallInt(unsigned char value) {
        // Marker 0x10 is an integer of 2^0 = 1 byte, which follows. As in the other adders, the
        // index returned is the object's place in objects_, the number other objects refer to it
        // by.
        objects_.push_back(std::string{static_cast<char>(0x10), static_cast<char>(value)});
        return objects_.size() - 1;
    }
    /// Adds a dictionary of one entry.
    uint64_t dictionary(uint64_t key, uint64_t value) {
        // 0xD1 is a dictionary with a count of 1 in its low half. The key reference comes before
        // the value reference, each 4 bytes wide to match the reference size that build() writes.
        std::string object(1, static_cast<char>(0xD1));
        appendBigEndian(object, key, 4);
        appendBigEndian(object, value, 4);
        objects_.push_back(object);
        return objects_.size() - 1;
    }
    /// Adds a UTF-16 string object of the code units as they are (up to 14 of them).
    uint64_t utf16String(const std::u16string& units) {
        // The count shares a byte with the marker. Low half 15 means that a separate count
        // follows, hence the bound of 14.
        std::string object(1, static_cast<char>(0x60 | units.size()));
        // The units are not checked, so a test can store a NUL that a C string could not carry.
        for (char16_t unit : units) appendBigEndian(object, unit, 2);
        objects_.push_back(object);
        return objects_.size() - 1;
    }
    /// Reserves an index whose array is filled in later (for cycles).
    uint64_t placeholder() {
        // Holds the place with an empty object. It must be filled by setArray before build(), or
        // it adds no bytes and shares its offset with whatever comes next.
        objects_.emplace_back();
        return objects_.size() - 1;
    }
    void setArray(uint64_t index, const std::vector<uint64_t>& items) {
        objects_[index] = encode(0xA0, items);
    }

    // Lays the list out as an 8-byte header, the objects, a table of their offsets and the
    // trailer, so the first object is at offset 8. References are not checked, which lets tests
    // point past the end or back to the same object. The parameter is the index of the root
    // object, not its offset.
    std::string build(uint64_t top) const {
        std::string out = "bplist00";
        std::vector<uint64_t> offsets;
        for (const std::string& object : objects_) {
            offsets.push_back(out.size());
            out += object;
        }
        uint64_t table = out.size();
        for (uint64_t offset : offsets) appendBigEndian(out, offset, 4);
        // Opens the trailer, which must be exactly 32 bytes because it is read from the end of the
        // file: 6 zeros, 2 sizes and three 8-byte numbers.
        out.append(6, '\0');
        out += static_cast<char>(4);  // offset size
        out += static_cast<char>(4);  // reference size
        appendBigEndian(out, objects_.size(), 8);
        appendBigEndian(out, top, 8);
        appendBigEndian(out, table, 8);
        return out;
    }

private:
    static void appendBigEndian(std::string& out, uint64_t value, int bytes) {
        // Writes the highest byte first, so 0x0102 in 2 bytes becomes 01 02. Bits above the given
        // width are dropped.
        for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    // Three items give the single byte 0xA3 and then their references. From 15 items on the low
    // half is 0x0F and the count follows as an integer of its own: 1000 items give AF 12 00 00 03
    // E8.
    static std::string encode(unsigned char marker, const std::vector<uint64_t>& items) {
        std::string object;
        if (items.size() < 15) {
            object += static_cast<char>(marker | items.size());
        } else {
            object += static_cast<char>(marker | 0x0F);
            // An integer marker for 2^2 = 4 bytes, matching the width of the count written next.
            object += static_cast<char>(0x12);
            appendBigEndian(object, items.size(), 4);
        }
        for (uint64_t item : items) appendBigEndian(object, item, 4);
        return object;
    }
    uint64_t add(unsigned char marker, const std::vector<uint64_t>& items) {
        objects_.push_back(encode(marker, items));
        return objects_.size() - 1;
    }
    std::vector<std::string> objects_;
};

Variant nested(int depth) {
    // The starting empty list is level one, so the loop begins at 1 and nested(256) holds exactly
    // 256 lists.
    Variant value{VariantList{}};
    for (int i = 1; i < depth; ++i) value = Variant(VariantList{value});
    return value;
}

std::string nestedXml(int depth) {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">";
    for (int i = 0; i < depth; ++i) text += "<array>";
    for (int i = 0; i < depth; ++i) text += "</array>";
    return text + "</plist>";
}

std::string repeat(std::string_view text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

VariantMap everyKind() {
    // Values are picked to show a loss: integers at both ends of 64 bits and beyond 32, doubles
    // such as 1/3 that need all their digits in text, and strings with markup or characters of
    // several bytes. Empty containers must come back as empty ones, not vanish.
    return VariantMap{
        {"yes", Variant(true)},
        {"no", Variant(false)},
        {"zero", Variant(0)},
        {"negative", Variant(-5)},
        {"int64 max", Variant(std::numeric_limits<int64_t>::max())},
        {"int64 min", Variant(std::numeric_limits<int64_t>::min())},
        {"above 32 bits", Variant(int64_t{1} << 40)},
        {"below -32 bits", Variant(-(int64_t{1} << 40) - 3)},
        {"tenth", Variant(0.1)},
        {"quarter as float", Variant(0.25f)},
        {"tiny", Variant(-2.5e-300)},
        {"huge", Variant(1.2345678901234567e300)},
        {"third", Variant(1.0 / 3.0)},
        {"text", Variant("plain")},
        {"markup", Variant("<a href=\"x\">&amp; 'q'</a>")},
        {"unicode", Variant("h\xC3\xA9llo \xE2\x9C\x93 \xF0\x9F\x8D\x92")},
        {"empty text", Variant("")},
        {"empty list", Variant(VariantList{})},
        {"empty map", Variant(VariantMap{})},
        {"list", Variant(VariantList{Variant(1), Variant("two"), Variant(3.5),
                                     Variant(VariantList{Variant(false)})})},
        {"map", Variant(VariantMap{{"inner", Variant(VariantMap{{"deep", Variant(-7)}})}})},
    };
}

// Pairs a writer with the name that ends up in the test names, so each parameterised test runs for
// XML and for binary.
struct Writer {
    const char* name;
    std::function<std::string(const Variant&)> write;
};

class PropertyListRoundTrip : public ::testing::TestWithParam<Writer> {};

TEST_P(PropertyListRoundTrip, EveryKindComesBackEqual) {
    Variant root(everyKind());
    std::string bytes = GetParam().write(root);
    ASSERT_FALSE(bytes.empty());
    auto parsed = parsePropertyList(bytes);
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    ASSERT_EQ(parsed.value().getType(), Variant::Type::Map);
    const VariantMap& map = parsed.value().asMap();
    for (const auto& [key, value] : everyKind()) {
        const Variant& back = engine::valueForKey(map, key);
        EXPECT_EQ(back, value) << key << ": " << back.asString();
    }
    // Looking up the expected keys cannot reveal extra ones; comparing the sizes does.
    EXPECT_EQ(map.size(), everyKind().size());
    // Integers keep their sign and width; they are not confused with reals.
    EXPECT_EQ(engine::valueForKey(map, "int64 min").getType(), Variant::Type::Int);
    // This value has no positive counterpart in 64 bits, so a reader that handled the sign apart
    // from the digits could lose it.
    EXPECT_EQ(engine::valueForKey(map, "int64 min").asInt64(), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(engine::valueForKey(map, "tenth").getType(), Variant::Type::Double);
}

TEST_P(PropertyListRoundTrip, RawBytesInTextComeBackByteForByte) {
    // XML 1.0 has no way to hold a NUL or a bell character, and several samples are not valid
    // UTF-8, yet the same bytes are expected from both formats. The first sample needs its length
    // because of the NUL inside it.
    const std::string samples[] = {
        std::string("a\0b", 3),   "\xFF\xFE binary",        "bell \x07",
        "\xC3\x28 broken UTF-8",  "\xED\xA0\x80 surrogate", "\xE0\x80\xAF overlong",
        "tab\tnew line\nreturn\r"};
    VariantList list;
    // Many equal copies: the binary writer shares some of them (which ones depends on addresses),
    // and every copy must still read back.
    for (int copy = 0; copy < 200; ++copy) {
        // Seven samples 200 times over make a list of 1400 strings.
        for (const std::string& sample : samples) list.push_back(Variant(sample));
    }
    auto parsed = parsePropertyList(GetParam().write(Variant(list)));
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    EXPECT_EQ(parsed.value(), Variant(list));
}

TEST_P(PropertyListRoundTrip, NullValuesAreLeftOut) {
    Variant root(
        VariantMap{{"gone", Variant()}, {"kept", Variant(VariantList{Variant(1), Variant(), Variant(2)})}});
    auto parsed = parsePropertyList(GetParam().write(root));
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    // A null in a list is dropped rather than kept as a gap, so the 2 moves from index 2 to index
    // 1.
    EXPECT_EQ(parsed.value(), Variant(VariantMap{{"kept", Variant(VariantList{Variant(1), Variant(2)})}}));
    // With a null root there is nothing to write, and the result is empty text, which the parser
    // refuses.
    EXPECT_TRUE(GetParam().write(Variant()).empty());
}

TEST_P(PropertyListRoundTrip, NestingUpToTheBoundIsReadAndOneMoreIsRefused) {
    // The root counts as a level. The writers have no such bound, so the list of 257 is written
    // and it is the reader that refuses it.
    auto fine = parsePropertyList(GetParam().write(nested(256)));
    ASSERT_TRUE(fine.ok()) << fine.error();
    EXPECT_EQ(fine.value(), nested(256));
    auto tooDeep = parsePropertyList(GetParam().write(nested(257)));
    ASSERT_FALSE(tooDeep.ok());
    EXPECT_EQ(tooDeep.error(), "nesting deeper than 256 levels");
}

INSTANTIATE_TEST_SUITE_P(Writers, PropertyListRoundTrip,
                         ::testing::Values(Writer{"xml", engine::writeXmlPropertyList},
                                           Writer{"binary", engine::writeBinaryPropertyList}),
                         [](const auto& instance) { return std::string(instance.param.name); });

TEST(PropertyListRead, HandWrittenXmlOfEveryKind) {
    const char* text = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <!-- a comment with <array> in it does not count as nesting -->
  <key>negative</key><integer>-42</integer>
  <key>big</key><integer>9007199254740993</integer>
  <key>real</key><real>12.5</real>
  <key>on</key><true/>
  <key>off</key><false/>
  <key>since 1970</key><date>1970-01-01T00:00:00Z</date>
  <key>since 2001</key><date>2001-01-01T00:00:00Z</date>
  <key>before 1970</key><date>1969-12-31T23:59:00Z</date>
  <key>bytes</key><data>AAEC/w==</data>
  <key>escaped</key><string>a &lt;b&gt; &amp; c</string>
  <key>empty</key><array/>
</dict>
</plist>)";
    auto parsed = parsePropertyList(text);
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    const VariantMap& map = parsed.value().asMap();
    EXPECT_EQ(engine::valueForKey(map, "negative"), Variant(-42));
    // This is 2^53 + 1, which a double cannot hold; a detour through one would end in 992.
    EXPECT_EQ(engine::valueForKey(map, "big").asInt64(), 9007199254740993);
    EXPECT_EQ(engine::valueForKey(map, "real"), Variant(12.5));
    EXPECT_EQ(engine::valueForKey(map, "on"), Variant(true));
    EXPECT_EQ(engine::valueForKey(map, "off"), Variant(false));
    EXPECT_EQ(engine::valueForKey(map, "since 1970"), Variant(0.0));
    // Dates are read as seconds since 1970, and 978307200 seconds lie between the starts of 1970
    // and 2001. Earlier dates are negative, so one minute before 1970 is -60.
    EXPECT_EQ(engine::valueForKey(map, "since 2001"), Variant(978307200.0));
    EXPECT_EQ(engine::valueForKey(map, "before 1970"), Variant(-60.0));
    // Data is read as a string of raw bytes. Its first byte is a NUL, so the length has to be
    // given.
    EXPECT_EQ(engine::valueForKey(map, "bytes"), Variant(std::string("\x00\x01\x02\xFF", 4)));
    EXPECT_EQ(engine::valueForKey(map, "escaped"), Variant("a <b> & c"));
    EXPECT_EQ(engine::valueForKey(map, "empty"), Variant(VariantList{}));
}

TEST(PropertyListRead, BinaryDatesDataAndUids) {
    plist_t dict = plist_new_dict();
    // libplist counts dates from 2001, so the 1970 value is shifted by 978307200. The last
    // argument is in microseconds: 500000 adds the half second expected below.
    plist_dict_set_item(dict, "date", plist_new_date(86400 - 978307200, 500000));  // 1970-01-02 00:00:00.5
    plist_dict_set_item(dict, "data", plist_new_data("a\0b", 3));
    // Seconds and microseconds are both negative here and add up to 5.25 seconds before 2001.
    plist_dict_set_item(dict, "before 2001", plist_new_date(-5, -250000));  // 2000-12-31 23:59:54.75
    plist_dict_set_item(dict, "after 2001", plist_new_date(5, 250000));
    plist_dict_set_item(dict, "uid", plist_new_uid(7));
    // The cast wraps to 2^64 - 3; the reader must take those 64 bits as signed to get back to -3.
    plist_dict_set_item(dict, "negative", plist_new_uint(static_cast<uint64_t>(-3)));
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(dict, &bytes, &length);
    // Frees the children as well, since adding them to the dictionary handed them over.
    plist_free(dict);
    ASSERT_NE(bytes, nullptr);
    // Copied by length, because a binary list contains NUL bytes, before the library's buffer is
    // given back.
    std::string binary(bytes, length);
    plist_to_bin_free(bytes);
    ASSERT_EQ(binary.rfind("bplist00", 0), 0u);

    auto parsed = parsePropertyList(binary);
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    const VariantMap& map = parsed.value().asMap();
    EXPECT_EQ(engine::valueForKey(map, "date"), Variant(86400.5));
    EXPECT_EQ(engine::valueForKey(map, "before 2001"), Variant(978307200.0 - 5.25));
    EXPECT_EQ(engine::valueForKey(map, "after 2001"), Variant(978307200.0 + 5.25));
    EXPECT_EQ(engine::valueForKey(map, "data"), Variant(std::string("a\0b", 3)));
    EXPECT_EQ(engine::valueForKey(map, "uid"), Variant(7));
    EXPECT_EQ(engine::valueForKey(map, "negative"), Variant(-3));
}

// The stray closing tags guard the depth count: if it could fall below zero, 1000 of them would
// leave it at -1000, and the 300 arrays after them would bring it up to just -700 and pass.
TEST(PropertyListRead, BrokenInputsAreRefusedWithAReason) {
    // "magic only" has a valid start but no room for the 32-byte trailer. In the row with too many
    // keys, the keys count as objects too: 2^19 pairs make 2^20 objects, and the dictionary around
    // them is one more. All those keys are equal, so counting the entries left after parsing would
    // not notice.
    const struct {
        const char* name;
        std::string bytes;
        const char* error;
    } cases[] = {
        {"empty", "", "empty file"},
        {"text", "hello, world", "not a property list"},
        {"json", "{\"a\": 1}", "not a property list"},
        {"other binary", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "not a property list"},
        {"unclosed xml", "<plist version=\"1.0\"><dict><key>a</key><integer>1</integer>",
         "malformed XML property list"},
        {"magic only", "bplist00", "truncated or damaged binary property list"},
        {"binary garbage", "bplist00" + std::string(64, '\xFF'), "truncated or damaged binary property list"},
        {"deep xml", nestedXml(100000), "nesting deeper than 256 levels"},
        {"stray closing tags before deep xml",
         "<plist>" + repeat("</array>", 1000) + repeat("<array>", 300) + repeat("</array>", 300) + "</plist>",
         "nesting deeper than 256 levels"},
        // The array and 2^20 values inside it, one past the bound binary lists have.
        {"xml of too many objects", "<plist><array>" + repeat("<true/>", 1 << 20) + "</array></plist>",
         "more than 1048576 objects"},
        {"xml of too many keys", "<plist><dict>" + repeat("<key>k</key><dict/>", 1 << 19) + "</dict></plist>",
         "more than 1048576 objects"},
    };
    for (const auto& c : cases) {
        auto parsed = parsePropertyList(c.bytes);
        EXPECT_FALSE(parsed.ok()) << c.name;
        EXPECT_EQ(parsed.error(), c.error) << c.name;
    }
}

TEST(PropertyListRead, EveryTruncationOfABinaryListIsRefused) {
    std::string binary = engine::writeBinaryPropertyList(Variant(everyKind()));
    // The whole list must parse first, or the refusals below would prove nothing about the cut.
    ASSERT_TRUE(parsePropertyList(binary).ok());
    for (std::size_t length = 0; length < binary.size(); ++length) {
        // The trailer sits in the last 32 bytes, so cutting even one byte makes the parser look
        // for it in the wrong place.
        auto parsed = parsePropertyList(std::string_view(binary).substr(0, length));
        EXPECT_FALSE(parsed.ok()) << "prefix of " << length << " bytes";
        EXPECT_FALSE(parsed.error().empty());
    }
}

TEST(PropertyListRead, EveryTruncationOfAnXmlListIsRefusedOrExact) {
    std::string xml = engine::writeXmlPropertyList(Variant(everyKind()));
    std::size_t end = xml.rfind("</plist>");
    ASSERT_NE(end, std::string::npos);
    // libplist accepts a list whose closing plist tag is missing; anything shorter must be refused.
    for (std::size_t length = 0; length < end; ++length) {
        auto parsed = parsePropertyList(std::string_view(xml).substr(0, length));
        // A prefix may parse if it still holds the whole dictionary. One that quietly lost its
        // last entries would fail the comparison.
        if (parsed.ok()) {
            EXPECT_EQ(parsed.value(), Variant(everyKind())) << "prefix of " << length << " bytes";
        }
    }
}

TEST(PropertyListRead, HostileBinaryShapesAreRefusedWithoutCrashing) {
    {
        // Far deeper than any stack: libplist alone would recurse once per level.
        BinaryBuilder builder;
        const int depth = 100000;
        // Object i is an array holding object i + 1, so index 0 is the outermost. The empty array
        // added after the loop gets index 99999 and ends the chain.
        for (int i = 0; i < depth - 1; ++i) builder.array({static_cast<uint64_t>(i + 1)});
        builder.emptyArray();
        auto parsed = parsePropertyList(builder.build(0));
        EXPECT_EQ(parsed.error(), "nesting deeper than 256 levels");
    }
    {
        // An array that contains itself.
        BinaryBuilder builder;
        // The index is needed before the content is known, since the content is the index itself.
        // A cycle is reported as damage, not as deep nesting.
        uint64_t self = builder.placeholder();
        builder.setArray(self, {self});
        auto parsed = parsePropertyList(builder.build(self));
        EXPECT_EQ(parsed.error(), "truncated or damaged binary property list");
    }
    {
        // Each level refers twice to the next: 80 levels would expand to 2^80 objects.
        BinaryBuilder builder;
        const int levels = 80;
        for (int i = 0; i < levels - 1; ++i) {
            // Both entries name the next object, so 80 small objects describe a tree that doubles
            // at each level. Eighty levels are within the nesting bound, which leaves the object
            // count, taken per use, to refuse it.
            builder.array({static_cast<uint64_t>(i + 1), static_cast<uint64_t>(i + 1)});
        }
        builder.smallInt(1);
        auto parsed = parsePropertyList(builder.build(0));
        EXPECT_EQ(parsed.error(), "more than 1048576 objects");
    }
    {
        // A reference past the last object.
        BinaryBuilder builder;
        // The list has a single object, with index 0, so nothing has index 5.
        builder.array({5});
        auto parsed = parsePropertyList(builder.build(0));
        EXPECT_EQ(parsed.error(), "truncated or damaged binary property list");
    }
}

// Lists of exactly so many objects, built by hand: the library's writers, and its XML reader for one
// long array, grow their buffers a step at a time, which sanitizer builds copy every time. The XML
// list is an array of arrays of up to 1000 values; the binary one a single array whose values all
// refer to one shared value, which counts once for each place it is used.
std::string xmlListOf(std::size_t objects) {
    std::string text = "<plist><array>";
    // The outer array takes one object of the total.
    std::size_t left = objects - 1;
    while (left > 0) {
        // Each inner array counts as an object itself, hence left - 1. With 2^20 objects, 1048575
        // are left: 1047 full groups of 1001 leave 528, which become an array of 527 values. When
        // one object is left, it becomes an empty array.
        const std::size_t values = std::min<std::size_t>(left - 1, 1000);
        text += "<array>" + repeat("<true/>", static_cast<int>(values)) + "</array>";
        left -= values + 1;
    }
    return text + "</array></plist>";
}

std::string binaryListOf(std::size_t objects) {
    BinaryBuilder builder;
    // The array is added first and so gets index 0, the root. The value after it gets index 1, the
    // number that fills all the references. The file thus holds two objects but counts as the
    // number asked for.
    builder.array(std::vector<uint64_t>(objects - 1, 1));
    builder.smallInt(7);
    return builder.build(0);
}

TEST(PropertyListRead, ObjectsUpToTheBoundAreReadAndOneMoreIsRefused) {
    // Reading the binary list at the bound also shows that arrays are converted in linear time:
    // fetched by index, an array of a million values takes hours.
    const std::size_t bound = std::size_t{1} << 20;
    const struct {
        const char* name;
        std::function<std::string(std::size_t)> listOf;
    } forms[] = {{"xml", xmlListOf}, {"binary", binaryListOf}};
    for (const auto& form : forms) {
        SCOPED_TRACE(form.name);
        {
            // The inner block ends the life of this result, so its million values are freed before
            // the next list is built.
            auto fine = parsePropertyList(form.listOf(bound));
            ASSERT_TRUE(fine.ok()) << fine.error();
            EXPECT_FALSE(fine.value().asList().empty());
        }
        auto tooMany = parsePropertyList(form.listOf(bound + 1));
        ASSERT_FALSE(tooMany.ok());
        EXPECT_EQ(tooMany.error(), "more than 1048576 objects");
    }
}

TEST(PropertyListRead, AStringHoldingANulIsRefused) {
    // Found by fuzzing: the C-string getter of the library asserted on such a string.
    for (const std::u16string& text :
         {std::u16string(u"a\0b", 3), std::u16string(u"\0", 1), std::u16string(u"\u00e9\0", 2)}) {
        BinaryBuilder builder;
        // Object 0 is the root array and refers to the string added next as object 1. The three
        // texts have their NUL in the middle, on its own, and at the end after a letter outside
        // ASCII.
        builder.array({1});
        builder.utf16String(text);
        auto parsed = parsePropertyList(builder.build(0));
        EXPECT_EQ(parsed.error(), "a string holds a NUL character") << text.size();
    }
    {
        // As a dictionary key.
        BinaryBuilder builder;
        // The references are given ahead of time: the key and the value become objects 1 and 2 in
        // the order they are added.
        builder.dictionary(1, 2);
        builder.utf16String(std::u16string(u"k\0", 2));
        builder.smallInt(3);
        EXPECT_EQ(parsePropertyList(builder.build(0)).error(), "a string holds a NUL character");
    }
    // The same shape without a NUL is read, so the refusals above are due to the NUL. U+00E9 comes
    // back as the two UTF-8 bytes C3 A9.
    BinaryBuilder plain;
    plain.array({1});
    plain.utf16String(u"a\u00e9");
    auto parsed = parsePropertyList(plain.build(0));
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    EXPECT_EQ(parsed.value(), Variant(VariantList{Variant("a\xc3\xa9")}));
}

TEST(PropertyListRead, AKeyThatIsNotPlainTextIsRefused) {
    // Found by fuzzing: such a key was read, and the binary writer then wrote a list nobody can read.
    for (const std::string& key : {std::string("\x90"), std::string("caf\xC3\x28"), std::string("a\x01")}) {
        // The three keys are a continuation byte with no start, a start byte followed by a plain
        // "(", and a control character. The last is valid UTF-8 and still refused.
        const std::string text = "<plist><dict><key>" + key + "</key><string>v</string></dict></plist>";
        EXPECT_EQ(parsePropertyList(text).error(), "a key is not plain UTF-8 text") << key;
    }
    auto parsed = parsePropertyList("<plist><dict><key>caf\xC3\xA9</key><string>v</string></dict></plist>");
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    // An accepted key must survive a trip through the binary writer and come back equal.
    EXPECT_EQ(parsePropertyList(engine::writeBinaryPropertyList(parsed.value())).value(), parsed.value());
}

TEST(PropertyListRead, SharedObjectsWithinTheBoundsAreRead) {
    // A small diamond: shared references are legal and read as equal copies.
    BinaryBuilder builder;
    // Reserved first so that the root has index 0; its content waits until the shared array has an
    // index.
    uint64_t top = builder.placeholder();
    // The inner call runs first, so the 9 becomes object 1 and the array around it object 2.
    uint64_t shared = builder.array({builder.smallInt(9)});
    builder.setArray(top, {shared, shared, shared});
    auto parsed = parsePropertyList(builder.build(top));
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    Variant inner(VariantList{Variant(9)});
    EXPECT_EQ(parsed.value(), Variant(VariantList{inner, inner, inner}));

    // Ten levels of doubled references expand to 1024 leaves, well within the bounds.
    BinaryBuilder chain;
    // The ten arrays take indexes 0 to 9 and the integer added after the loop is 10, which the
    // last array refers to. Expanded, that is 1023 arrays and 1024 leaves, 2047 objects in all.
    for (int i = 0; i < 10; ++i) chain.array({static_cast<uint64_t>(i + 1), static_cast<uint64_t>(i + 1)});
    chain.smallInt(1);
    Variant expected(1);
    // Built from the leaf outwards, doubling at each step, so the expected value is a full tree
    // with nothing shared in its shape.
    for (int i = 0; i < 10; ++i) expected = Variant(VariantList{expected, expected});
    auto doubled = parsePropertyList(chain.build(0));
    ASSERT_TRUE(doubled.ok()) << doubled.error();
    EXPECT_EQ(doubled.value(), expected);
}

TEST(PropertyListRead, ByteOrderMarkBeforeXmlIsAccepted) {
    // The three bytes are the UTF-8 byte order mark. They come before the first "<", so the parser
    // has to step over them before it can tell that this is XML.
    std::string xml = "\xEF\xBB\xBF" + engine::writeXmlPropertyList(Variant(VariantMap{{"a", Variant(1)}}));
    auto parsed = parsePropertyList(xml);
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    EXPECT_EQ(parsed.value(), Variant(VariantMap{{"a", Variant(1)}}));
}

}  // namespace
