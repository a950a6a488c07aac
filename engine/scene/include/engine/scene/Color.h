/*
 * Small 8-bit colour values, one opaque and one with alpha, usable in constant expressions; a
 * constructor adds an alpha and rgb() drops it.
 */
#pragma once

#include <cstdint>

namespace engine {

/// An opaque colour, 0 to 255 per channel.
struct Color3B {
    uint8_t r = 255;
    uint8_t g = 255;
    uint8_t b = 255;

    constexpr Color3B() = default;
    // Nothing is clamped: an int of 256 passed in parentheses wraps to 0.
    constexpr Color3B(uint8_t red, uint8_t green, uint8_t blue) : r(red), g(green), b(blue) {}
    constexpr bool operator==(const Color3B& o) const { return r == o.r && g == o.g && b == o.b; }

    static const Color3B WHITE;
    static const Color3B BLACK;
    /// The standard grey of a pressed button (166, 166, 166).
    static const Color3B GRAY;
};

// Defined after the struct because its type is still incomplete inside its own body; inline lets
// many sources include the header without duplicate definitions.
inline constexpr Color3B Color3B::WHITE{255, 255, 255};
inline constexpr Color3B Color3B::BLACK{0, 0, 0};
inline constexpr Color3B Color3B::GRAY{166, 166, 166};

/// A colour with opacity, 0 to 255 per channel.
struct Color4B {
    uint8_t r = 255;
    uint8_t g = 255;
    uint8_t b = 255;
    uint8_t a = 255;

    constexpr Color4B() = default;
    constexpr Color4B(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha)
        : r(red), g(green), b(blue), a(alpha) {}
    constexpr Color4B(const Color3B& c, uint8_t alpha) : r(c.r), g(c.g), b(c.b), a(alpha) {}
    constexpr Color3B rgb() const { return {r, g, b}; }
    // Alpha counts too, so (255, 255, 255, 0) differs from WHITE although rgb() is equal for both.
    constexpr bool operator==(const Color4B& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }

    static const Color4B WHITE;
    static const Color4B BLACK;
};

inline constexpr Color4B Color4B::WHITE{255, 255, 255, 255};
inline constexpr Color4B Color4B::BLACK{0, 0, 0, 255};

}  // namespace engine
