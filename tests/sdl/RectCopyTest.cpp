// Quads the SDL backend copies as rectangles (the software renderer's fast path) and those it must
// leave to the triangles (turned frames, part-texel quads): each case is drawn straight through the
// backend onto a small target and every pixel is checked against the texel its quad maps onto it.

#include <cmath>
#include <cstdlib>
#include <optional>

#include "engine/scene/RenderBackend.h"
#include "support/SdlFixture.h"

using engine::Color4B;
using sdltest::describe;

namespace {

constexpr int kSide = 100;    // the target, in pixels
constexpr int kPicture = 16;  // the picture, in texels
constexpr Color4B kBlack(0, 0, 0, 255);
constexpr Color4B kYellow(255, 255, 0, 255);

// Every texel of the picture its own colour, so a pixel names the texel it shows.
Color4B texelColor(int u, int v) {
    return Color4B(static_cast<uint8_t>(u * 16 + 8), static_cast<uint8_t>(v * 16 + 8), 200, 255);
}

// A 48 × 16 sheet: the picture upright at x 0…16, yellow at x 16…32 (what a copy reading past its
// frame would show), and the picture stored turned 90° clockwise at x 32…48, as a packer stores a
// rotated frame (its texel (u, v) at (47 − v, u)).
engine::sdl::Image sheet() {
    engine::sdl::Image image = sdltest::solid(3 * kPicture, kPicture, kYellow);
    for (int v = 0; v < kPicture; ++v) {
        for (int u = 0; u < kPicture; ++u) {
            image.pixels[static_cast<std::size_t>(v) * image.width + u] = texelColor(u, v);
            image.pixels[static_cast<std::size_t>(u) * image.width + 47 - v] = texelColor(u, v);
        }
    }
    return image;
}

struct Point {
    float x, y;
};

/// How the pixels of a quad are known.
enum class Sampling {
    // Each shows the texel under its centre: an unscaled copy.
    Centre,
    // Each blends the texels round its centre linearly: a scaled copy. Checked away from the
    // frame's outer half texel, where the picture's colours, linear in u and v, are 16 u and 16 v.
    Linear,
    // Triangles: SDL's rasteriser truncates the corners' texture coordinates to whole texels and
    // steps in integers, so a pixel lying wholly in one texel (away from the quad's edges) shows
    // that texel or one up to two away in either direction, never anything outside the frame.
    Anywhere,
};

/// A quad on screen (pixels, y down) with the sheet texel at each corner, bottom-left,
/// bottom-right, top-right, top-left of the picture.
struct Case {
    const char* name;
    float left, top, width, height;
    const Point* texels;  // four
    Sampling sampling;
};

// Texels of the upright frame and of its mirror images, and of the turned frame.
constexpr Point kUpright[4] = {{0, 16}, {16, 16}, {16, 0}, {0, 0}};
constexpr Point kFlipX[4] = {{16, 16}, {0, 16}, {0, 0}, {16, 0}};
constexpr Point kFlipY[4] = {{0, 0}, {16, 0}, {16, 16}, {0, 16}};
constexpr Point kFlipBoth[4] = {{16, 0}, {0, 0}, {0, 16}, {16, 16}};
constexpr Point kTurned[4] = {{32, 0}, {32, 16}, {48, 16}, {48, 0}};
// Half a texel in from each side: a copy from whole texels would show half a texel shifted.
constexpr Point kPartTexel[4] = {{0.5f, 12.5f}, {12.5f, 12.5f}, {12.5f, 0.5f}, {0.5f, 0.5f}};

const Case kCases[] = {
    {"upright", 20, 30, 16, 16, kUpright, Sampling::Centre},
    {"mirrored in x", 20, 30, 16, 16, kFlipX, Sampling::Centre},
    {"mirrored in y", 20, 30, 16, 16, kFlipY, Sampling::Centre},
    {"mirrored in both", 20, 30, 16, 16, kFlipBoth, Sampling::Centre},
    // Crossing the target's edges: the part inside shows, nothing wraps round to the other side.
    {"across the left and top edges", -5, -7, 16, 16, kUpright, Sampling::Centre},
    {"across the right and bottom edges", 91, 88, 16, 16, kUpright, Sampling::Centre},
    {"mirrored across the left edge", -6, 40, 16, 16, kFlipX, Sampling::Centre},
    {"mirrored in y across the top edge", 50, -9, 16, 16, kFlipY, Sampling::Centre},
    {"scaled up", 10, 10, 64, 64, kUpright, Sampling::Linear},
    {"scaled up and mirrored, across the right edge", 60, 20, 64, 64, kFlipX, Sampling::Linear},
    // Stored turned: the texture's corners are the picture's turned a quarter, so the picture must
    // come out upright, not as the stored rectangle.
    {"stored turned, scaled up", 10, 20, 64, 64, kTurned, Sampling::Anywhere},
    {"stored turned, scaled up, across the bottom edge", 20, 60, 64, 64, kTurned, Sampling::Anywhere},
    {"part-texel, scaled up", 20, 20, 48, 48, kPartTexel, Sampling::Anywhere},
    // Quads reaching the target by one column or row still show it; those wholly off it show nothing.
    {"one column inside the left edge", -15, 40, 16, 16, kUpright, Sampling::Centre},
    {"one column inside the right edge", 99, 40, 16, 16, kFlipX, Sampling::Centre},
    {"one row inside the top edge", 40, -15, 16, 16, kFlipY, Sampling::Centre},
    {"one row inside the bottom edge", 40, 99, 16, 16, kUpright, Sampling::Centre},
    {"stored turned, a few columns inside the left edge", -60, 20, 64, 64, kTurned, Sampling::Anywhere},
    {"wholly past the left edge", -16, 40, 16, 16, kUpright, Sampling::Centre},
    {"wholly past the bottom edge", 40, 100, 16, 16, kUpright, Sampling::Centre},
};

// The sheet texel (continuous) under a point of the screen, by the quad's own mapping.
Point texelAt(const Case& c, float x, float y) {
    const float s = (x - c.left) / c.width, t = (c.top + c.height - y) / c.height;  // from bottom-left
    const Point& o = c.texels[0];
    return {o.x + (c.texels[1].x - o.x) * s + (c.texels[3].x - o.x) * t,
            o.y + (c.texels[1].y - o.y) * s + (c.texels[3].y - o.y) * t};
}

// The colour the sheet has at a texel.
Color4B sheetColor(const engine::sdl::Image& image, Point texel) {
    const int u = static_cast<int>(std::floor(texel.x)), v = static_cast<int>(std::floor(texel.y));
    return image.pixels[static_cast<std::size_t>(v) * image.width + u];
}

// What a pixel must show (black outside the quad); none when the test cannot tell.
std::optional<Color4B> expected(const Case& c, const engine::sdl::Image& image, int x, int y) {
    const float cx = static_cast<float>(x) + 0.5f, cy = static_cast<float>(y) + 0.5f;
    const bool inside = cx > c.left && cx < c.left + c.width && cy > c.top && cy < c.top + c.height;
    const bool nearEdge = std::fabs(cx - c.left) < 1 || std::fabs(cx - c.left - c.width) < 1 ||
                          std::fabs(cy - c.top) < 1 || std::fabs(cy - c.top - c.height) < 1;
    const bool exact = c.sampling == Sampling::Centre;
    if (!inside) return (exact || !nearEdge) ? std::optional<Color4B>(kBlack) : std::nullopt;
    const Point centre = texelAt(c, cx, cy);
    if (exact) return sheetColor(image, centre);
    if (nearEdge) return std::nullopt;
    if (c.sampling == Sampling::Linear) {
        if (centre.x < 0.5f || centre.x > 15.5f || centre.y < 0.5f || centre.y > 15.5f) return std::nullopt;
        return Color4B(static_cast<uint8_t>(std::lround(16 * centre.x)),
                       static_cast<uint8_t>(std::lround(16 * centre.y)), 200, 255);
    }
    // Every corner of the pixel in the same texel as its centre.
    for (float dx : {-0.5f, 0.5f}) {
        for (float dy : {-0.5f, 0.5f}) {
            const Point corner = texelAt(c, cx + dx * 0.999f, cy + dy * 0.999f);
            if (std::floor(corner.x) != std::floor(centre.x) || std::floor(corner.y) != std::floor(centre.y))
                return std::nullopt;
        }
    }
    return sheetColor(image, centre);
}

class RectCopyTest : public sdltest::OffscreenTest {
protected:
    void SetUp() override {
        open(kSide, kSide, kSide, kSide);
        writePicture("sheet.png", sheet_);
    }

    // Draws one frame holding only the quad.
    void draw(const Case& c) {
        engine::QuadCommand quad;
        quad.textureFile = "sheet.png";
        quad.color = engine::Color3B(255, 255, 255);
        const float bottom = static_cast<float>(kSide) - (c.top + c.height),
                    top = static_cast<float>(kSide) - c.top;
        const engine::Vec2 corners[4] = {
            {c.left, bottom}, {c.left + c.width, bottom}, {c.left + c.width, top}, {c.left, top}};
        for (int i = 0; i < 4; ++i) {
            quad.corners[i] = corners[i];
            quad.texCoords[i] = engine::Vec2(c.texels[i].x, c.texels[i].y);
        }
        engine::FrameInfo info;
        info.designSize = engine::Size(kSide, kSide);
        info.frameSize = engine::Size(kSide, kSide);
        engine::RenderBackend& backend = *target_->renderer();
        backend.beginFrame(info);
        backend.drawQuad(quad);
        backend.endFrame();
    }

    engine::sdl::Image sheet_ = sheet();
};

bool same(Color4B a, Color4B b) {
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

// Whether a pixel shows what it must: a picture texel's colour names the texel.
bool matches(Sampling sampling, Color4B actual, Color4B want) {
    switch (sampling) {
        case Sampling::Centre:
            return same(actual, want);
        case Sampling::Linear:
            return sdltest::near(actual, want, 2);  // linear blending rounds in fixed point
        case Sampling::Anywhere:
            break;
    }
    if (same(actual, want)) return true;
    if (actual.b != 200 || want.b != 200) return false;  // black, yellow: nothing of the picture
    return std::abs(actual.r - want.r) <= 32 && std::abs(actual.g - want.g) <= 32;
}

TEST_F(RectCopyTest, EveryPixelShowsTheTexelItsQuadMapsOntoIt) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        draw(c);
        int checked = 0, wrong = 0;
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
                const std::optional<Color4B> want = expected(c, sheet_, x, y);
                if (!want) continue;
                ++checked;
                const Color4B actual = target_->pixelAt(x, y);
                if (matches(c.sampling, actual, *want)) continue;
                if (++wrong <= 3)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << describe(actual) << ", not "
                                  << describe(*want);
            }
        }
        EXPECT_EQ(wrong, 0);
        // Most of the target is looked at, the quad's inside included.
        EXPECT_GT(checked, kSide * kSide / 2);
    }
}

}  // namespace
