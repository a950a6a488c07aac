/*
 * Checks the way from a sheet's index to sprites on screen, and from the first bytes of a picture
 * to its size. Indexes are built as variant maps, damaged where a case needs it, written as
 * property lists into the fixture's folder and loaded through the shared frame cache. Pictures are
 * little more than headers, which is enough because only their sizes are read. The fixture empties
 * the cache after each test, so the frame counts can be exact.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "SceneFixture.h"
#include "engine/base/Log.h"
#include "engine/base/PropertyList.h"
#include "engine/scene/ImageHeader.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrameCache.h"

namespace scenetest {
namespace {

using namespace engine;

// Values are in the sheet's pixels. Optional keys such as "rotated" are added by the callers.
VariantMap frameEntry(double x, double y, double w, double h) {
    return VariantMap{{"x", x}, {"y", y}, {"w", w}, {"h", h}};
}

// A width of 0 means no size may be read.
void expectSize(const std::optional<TextureInfo>& size, const char* name, int width, int height) {
    if (width == 0) {
        EXPECT_FALSE(size.has_value()) << name;
        return;
    }
    // The fatal check leaves just this helper, before the empty optional would be read; the
    // caller's loop goes on.
    ASSERT_TRUE(size.has_value()) << name;
    EXPECT_EQ(size->pixelWidth, width) << name;
    EXPECT_EQ(size->pixelHeight, height) << name;
}

class SpriteSheets : public SceneTest {
protected:
    SpriteFrameCache& cache() { return SpriteFrameCache::getInstance(); }
    VariantMap validIndex() {
        // Width and height describe the upright picture. Stored turned, it covers 64 × 32 pixels
        // from x = 64 to 128, which is exactly the right edge of the 128 pixel sheet.
        VariantMap rotated = frameEntry(64, 0, 32, 64);
        rotated["rotated"] = true;
        return VariantMap{{"texture", "Delux_Slots.png"},
                          {"frames", VariantMap{{"Delux_slot_4.png", frameEntry(0, 0, 64, 32)},
                                                {"Delux_slot_4_lit.png", rotated}}}};
    }
    // Both property list forms are loaded through the same call, so a test can choose either one
    // here.
    void writeSheet(const std::string& indexName, const VariantMap& root, bool binary = false) {
        writeFile(indexName,
                  binary ? writeBinaryPropertyList(Variant(root)) : writeXmlPropertyList(Variant(root)));
    }
};

TEST_F(SpriteSheets, IndexFramesAreReadInBucketPixelsAndDividedByTheContentScale) {
    director().setContentScaleFactor(2.0f);
    writeFile("sheets/Delux_Slots.png", pngHeader(128, 64));
    writeSheet("sheets/Delux_Slots.plist", validIndex(), true);
    // The sheet lies in a subfolder and is asked for by its bare name, so it can be found only
    // through this extra path.
    FileUtils::getInstance().addSearchPath((folder_ / "sheets").string());
    ASSERT_TRUE(cache().addSpriteFramesWithFile("Delux_Slots.plist"));
    EXPECT_TRUE(cache().isSpriteFramesWithFileLoaded("Delux_Slots.plist"));

    SpriteFrame* normal = cache().getSpriteFrameByName("Delux_slot_4.png");
    ASSERT_NE(normal, nullptr);
    // The index says 64 × 32 pixels; divided by the content scale of 2 that is 32 × 16.
    EXPECT_EQ(normal->getRect(), Rect(0, 0, 32, 16));
    EXPECT_EQ(normal->getRectInPixels(), Rect(0, 0, 64, 32));
    EXPECT_EQ(normal->getOriginalSize(), Size(32, 16));
    EXPECT_EQ(normal->getTextureFile(), (folder_ / "sheets" / "Delux_Slots.png").string())
        << "the picture next to its index";
    SpriteFrame* lit = cache().getSpriteFrameByName("Delux_slot_4_lit.png");
    ASSERT_NE(lit, nullptr);
    EXPECT_TRUE(lit->isRotated());

    Sprite* sprite = Sprite::createWithSpriteFrameName("Delux_slot_4.png");
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->getContentSize(), Size(32, 16));
    sprite->setPosition(100, 100);
    scene()->addChild(sprite);
    step();
    auto draws = renderer().drawsOf(sprite);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].frameName, "Delux_slot_4.png");
    // The sprite is centred on (100, 100), so its 32 × 16 box starts at (100 - 16, 100 - 8).
    EXPECT_EQ(draws[0].bounds(), Rect(84, 92, 32, 16));

    sprite->setSpriteFrame("Delux_slot_4_lit.png");
    EXPECT_EQ(sprite->getSpriteFrame(), lit);
    // The upright 32 × 64 pixels give 16 × 32, even though the stored region is wider than it is
    // high.
    EXPECT_EQ(sprite->getContentSize(), Size(16, 32));
    Vec2 tex[4];
    sprite->getQuadTexCoords(tex);
    // Stored turned clockwise in a 64 × 32 pixel region at (64, 0): the picture's top-left corner is
    // the region's top-right one.
    EXPECT_EQ(tex[3], Vec2(128, 0));
    // Corner 0 is the picture's lower left and lies at the region's top left; corner 2, its upper
    // right, lies at the region's bottom right. The coordinates are in pixels with y growing
    // downwards.
    EXPECT_EQ(tex[0], Vec2(64, 0));
    EXPECT_EQ(tex[2], Vec2(128, 32));
}

TEST_F(SpriteSheets, BrokenIndexesAreRefusedWholeWithOneLineNamingTheFile) {
    writeFile("Delux_Slots.png", pngHeader(128, 64));
    // One frame from elsewhere is in the cache first, so a size of 1 later shows both that nothing
    // was added and that nothing else was lost.
    cache().addSpriteFrame(SpriteFrame::create("other.png", Rect(0, 0, 4, 4)), "kept.png");

    struct Case {
        const char* name;
        std::function<void(VariantMap&)> breakIt;
        // Text that the error must contain, so that a sheet is refused for the intended reason and
        // not for some other one.
        const char* says;
    };
    // Returns a reference, so the cases edit the map they are given and not a copy.
    auto frames = [](VariantMap& root) -> VariantMap& { return root["frames"].asMap(); };
    // Each row damages one thing in a valid index. At x = 100 the plain frame would reach 164 of
    // 128 pixels. The turned frame at x = 65 reaches 65 + 64 = 129; a check that used its upright
    // width of 32 would get 97 and let it through.
    const Case cases[] = {
        {"no texture", [](VariantMap& r) { r.erase("texture"); }, "texture"},
        {"texture is a number", [](VariantMap& r) { r["texture"] = 5; }, "texture"},
        {"frames is a list", [](VariantMap& r) { r["frames"] = VariantList{}; }, "frames"},
        {"frame is a string", [&](VariantMap& r) { frames(r)["Delux_slot_4.png"] = "0 0 64 32"; },
         "Delux_slot_4.png"},
        {"height missing", [&](VariantMap& r) { frames(r)["Delux_slot_4.png"].asMap().erase("h"); }, "\"h\""},
        {"width is text", [&](VariantMap& r) { frames(r)["Delux_slot_4.png"].asMap()["w"] = "64"; }, "\"w\""},
        {"negative x", [&](VariantMap& r) { frames(r)["Delux_slot_4.png"].asMap()["x"] = -1; }, "negative"},
        {"zero width", [&](VariantMap& r) { frames(r)["Delux_slot_4.png"].asMap()["w"] = 0; }, "empty size"},
        {"rotated is text",
         [&](VariantMap& r) { frames(r)["Delux_slot_4_lit.png"].asMap()["rotated"] = "yes"; }, "rotated"},
        {"outside the texture", [&](VariantMap& r) { frames(r)["Delux_slot_4.png"].asMap()["x"] = 100; },
         "outside"},
        {"rotated frame outside", [&](VariantMap& r) { frames(r)["Delux_slot_4_lit.png"].asMap()["x"] = 65; },
         "outside"},
        {"source smaller than frame",
         [&](VariantMap& r) { frames(r)["Delux_slot_4.png"].asMap()["sourceW"] = 10; }, "source"},
        {"texture missing", [](VariantMap& r) { r["texture"] = "Missing.png"; }, "Missing.png"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VariantMap root = validIndex();
        c.breakIt(root);
        // A new name for each row keeps the loaded check below from seeing an earlier row's file.
        const std::string file = "broken" + std::to_string(n++) + ".plist";
        writeSheet(file, root);
        LogCapture logs;
        Status status = cache().addSpriteFramesWithFile(file);
        EXPECT_FALSE(status.ok());
        EXPECT_NE(status.error().find(file), std::string::npos) << status.error();
        EXPECT_NE(status.error().find(c.says), std::string::npos) << status.error();
        // One problem gives one line, and that line is the very text returned in the status.
        ASSERT_EQ(logs.lines().size(), 1u);
        EXPECT_EQ(logs.lines()[0], status.error());
        // Most rows leave the other frame intact, and that one must not be added either.
        EXPECT_EQ(cache().size(), 1u) << "nothing added";
        EXPECT_FALSE(cache().isSpriteFramesWithFileLoaded(file));
    }

    // The text stops inside a key, so reading the property list itself fails, before any frame is
    // looked at.
    writeFile("garbage.plist", "<plist><dict><key>frames");
    LogCapture logs;
    Status garbage = cache().addSpriteFramesWithFile("garbage.plist");
    EXPECT_FALSE(garbage.ok());
    EXPECT_NE(garbage.error().find("garbage.plist"), std::string::npos);
    EXPECT_EQ(logs.lines().size(), 1u);
    EXPECT_FALSE(cache().addSpriteFramesWithFile("absent.plist").ok());
    EXPECT_EQ(cache().size(), 1u);
    EXPECT_NE(cache().getSpriteFrameByName("kept.png"), nullptr);
}

TEST_F(SpriteSheets, FramesOfASheetCanBeDroppedAndMissingFramesMakeNoSprite) {
    // No picture file is written here, so the sheet's size comes from the renderer.
    renderer().setTextureSize("Popup.png", 64, 64);
    writeSheet("Popup.plist",
               VariantMap{{"texture", "Popup.png"},
                          {"frames", VariantMap{{"Popup_close.png", frameEntry(0, 0, 32, 32)}}}});
    ASSERT_TRUE(cache().addSpriteFramesWithFile("Popup.plist"));
    EXPECT_NE(cache().getSpriteFrameByName("Popup_close.png"), nullptr);
    LogCapture logs;
    // An unknown frame gives null and a log line, not an empty sprite, so callers have to check
    // the result.
    EXPECT_EQ(Sprite::createWithSpriteFrameName("Popup_open.png"), nullptr);
    EXPECT_TRUE(logs.contains("Popup_open.png"));
    // Dropping the frames also forgets that the index was loaded.
    cache().removeSpriteFramesFromFile("Popup.plist");
    EXPECT_EQ(cache().getSpriteFrameByName("Popup_close.png"), nullptr);
    EXPECT_FALSE(cache().isSpriteFramesWithFileLoaded("Popup.plist"));
}

TEST_F(SpriteSheets, SpriteFromAPictureFileTakesItsSizeFromTheFileHeader) {
    director().setContentScaleFactor(2.0f);
    writeFile("Splash.png", pngHeader(960, 1708));
    Sprite* splash = Sprite::create("Splash.png");
    ASSERT_NE(splash, nullptr);
    // 960 × 1708 pixels divided by the content scale of 2.
    EXPECT_EQ(splash->getContentSize(), Size(480, 854));
    EXPECT_EQ(splash->getAnchorPoint(), Vec2::ANCHOR_MIDDLE);
    LogCapture logs;
    EXPECT_EQ(Sprite::create("Nothing.png"), nullptr);
    EXPECT_TRUE(logs.contains("Nothing.png"));
    writeFile("Broken.png", "not a picture");
    // A file that exists but is no picture gives null, just like a missing one.
    EXPECT_EQ(Sprite::create("Broken.png"), nullptr);
}

TEST(ImageHeader, SizesComeFromPngAndJpegHeadersOnly) {
    // The lengths are given because the bytes contain zeros, at which a plain C string would end.
    // The first 20 bytes are the start marker and one application segment; the frame header with
    // the size is appended after them.
    std::string jpeg("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 20);
    jpeg += std::string("\xFF\xC0\x00\x11\x08\x06\xAC\x03\xC0\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01", 19);
    struct Case {
        const char* name;
        std::string bytes;
        int width, height;
    };
    // A PNG has an 8-byte signature and a 4-byte length before its first chunk's type, so
    // replacing 4 bytes at 12 renames that chunk. Cutting at 20 leaves the width whole but removes
    // the height. Cutting the JPEG at 20 leaves just the part before its frame header.
    const Case cases[] = {
        {"png", pngHeader(300, 20), 300, 20},
        {"jpeg after an app segment", jpeg, 960, 1708},
        {"png without IHDR", pngHeader(3, 3).replace(12, 4, "IDAT"), 0, 0},
        {"png of zero width", pngHeader(0, 3), 0, 0},
        {"truncated png", pngHeader(3, 3).substr(0, 20), 0, 0},
        {"jpeg without a frame header", jpeg.substr(0, 20), 0, 0},
        {"text", "hello", 0, 0},
        {"empty", "", 0, 0},
    };
    for (const Case& c : cases) {
        auto size = readImageSize(c.bytes);
        expectSize(size, c.name, c.width, c.height);
    }
}

// The file is read in pieces; a header is found wherever it ends within the first mebibyte.
TEST_F(SpriteSheets, FileHeadersAreFoundAcrossThePiecesReadUpToTheLimit) {
    const std::string frame("\xFF\xC0\x00\x11\x08\x06\xAC\x03\xC0\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01",
                            19);
    // A JPEG whose frame header follows application segments filling `metadata` bytes.
    auto jpegAfter = [&frame](std::size_t metadata) {
        std::string bytes("\xFF\xD8", 2);
        while (metadata > 0) {
            // A segment's length field has 16 bits and counts its own two bytes, so a body can
            // hold at most 65535 - 2 = 65533 bytes. Longer metadata is spread over several
            // segments, each adding 4 bytes of marker and length.
            const std::size_t body = std::min<std::size_t>(metadata, 65533);
            bytes += std::string("\xFF\xE1", 2);
            // The high byte comes first: a body of 100 is written as 102, the bytes 0 and 102.
            bytes += static_cast<char>(((body + 2) >> 8) & 0xFF);
            bytes += static_cast<char>((body + 2) & 0xFF);
            bytes += std::string(body, 'x');
            metadata -= body;
        }
        return bytes + frame;
    };
    struct Case {
        const char* name;
        std::string bytes;
        int width, height;
    };
    // With 4096 - 12 = 4084 metadata bytes the frame header starts at 2 + 4 + 4084 = 4090 and runs
    // across byte 4096. The 1 MiB row subtracts the start marker, 16 segment heads of 4 bytes and
    // the 19-byte frame header, so the file ends exactly at 1048576 bytes. The next row moves the
    // header beyond that limit, and no size is reported.
    const Case cases[] = {
        {"png", pngHeader(300, 20) + std::string(100000, '\0'), 300, 20},
        {"jpeg header in the first piece", jpegAfter(100), 960, 1708},
        {"jpeg header across the first two pieces", jpegAfter(4096 - 12), 960, 1708},
        {"jpeg header at 300 KiB", jpegAfter(300 * 1024), 960, 1708},
        {"jpeg header ending just within 1 MiB", jpegAfter((1 << 20) - 2 - 16 * 4 - 19), 960, 1708},
        {"jpeg header past 1 MiB", jpegAfter(1 << 20), 0, 0},
        {"jpeg cut before its frame header", jpegAfter(50000).substr(0, 40000), 0, 0},
    };
    for (const Case& c : cases) {
        // Every row overwrites the same file. The first holds a PNG under a .jpg name, so the
        // content decides the format, not the extension.
        const auto size = readImageFileSize(writeFile("picture.jpg", c.bytes));
        expectSize(size, c.name, c.width, c.height);
    }
    // The suffix makes a path that does not exist, and that must give an empty result just as an
    // unreadable picture does.
    EXPECT_FALSE(readImageFileSize(writeFile("missing.jpg", "") + ".not-there").has_value());
}

}  // namespace
}  // namespace scenetest
