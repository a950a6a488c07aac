#pragma once

#include <string>
#include <vector>

#include "engine/scene/Node.h"

namespace engine {

/// Horizontal placement of text lines within a label's width.
enum class TextHAlignment { LEFT, CENTER, RIGHT };
/// Vertical placement of the text block within a label's height.
enum class TextVAlignment { TOP, CENTER, BOTTOM };
/// Which glyphs a TrueType label prepares; every choice renders on demand here.
enum class GlyphCollection { DYNAMIC, NEHE, ASCII, CUSTOM };

/// A TrueType font and how to render it.
struct TTFConfig {
    std::string fontFilePath;
    float fontSize = 12.0f;
    GlyphCollection glyphs = GlyphCollection::DYNAMIC;
    const char* customGlyphs = nullptr;
    bool distanceFieldEnabled = false;
    int outlineSize = 0;

    TTFConfig() = default;
    TTFConfig(const std::string& file, float size, GlyphCollection glyphCollection = GlyphCollection::DYNAMIC,
              const char* custom = nullptr, bool distanceField = false, int outline = 0)
        : fontFilePath(file),
          fontSize(size),
          glyphs(glyphCollection),
          customGlyphs(custom),
          distanceFieldEnabled(distanceField),
          outlineSize(outline) {}
};

/// A text label in a TrueType font, measured through the render backend's font metrics.
/// Its anchor point is the centre. With zero dimensions it takes the size of its text; a non-zero
/// width wraps lines at word boundaries and aligns them; a zero height grows with the lines.
class Label : public Node {
public:
    /// An empty label without a font; give it one with setTTFConfig.
    static Label* create();
    /// A label in a TrueType font; null (logged) when the font file is not found through the search
    /// paths or the backend cannot use it.
    static Label* createWithTTF(const std::string& text, const std::string& fontFile, float fontSize,
                                const Size& dimensions = Size::ZERO,
                                TextHAlignment hAlignment = TextHAlignment::LEFT,
                                TextVAlignment vAlignment = TextVAlignment::TOP);

    bool init() override;
    const char* kindName() const override { return "Label"; }

    /// Uses a TrueType configuration; false (logged, label unchanged) when the font file is not
    /// found, the size is not positive or the backend refuses the font.
    bool setTTFConfig(const TTFConfig& config);
    const TTFConfig& getTTFConfig() const { return config_; }
    /// Whether a font has been set.
    bool hasFont() const { return !fontPath_.empty(); }
    /// The resolved path of the font file (empty without a font).
    const std::string& getFontPath() const { return fontPath_; }

    virtual void setString(const std::string& text);
    const std::string& getString() const { return text_; }
    /// Box of the label; zero parts follow the text.
    void setDimensions(float width, float height);
    void setAlignment(TextHAlignment h, TextVAlignment v);
    void setHorizontalAlignment(TextHAlignment h) { setAlignment(h, vAlignment_); }
    TextHAlignment getHorizontalAlignment() const { return hAlignment_; }
    TextVAlignment getVerticalAlignment() const { return vAlignment_; }
    /// Text colour; the alpha becomes the label's opacity.
    void setTextColor(const Color4B& color);
    /// Font size of the current configuration.
    float getFontSize() const { return config_.fontSize; }

    /// One laid-out line: its text and its rectangle in the label's space.
    struct Line {
        std::string text;
        Rect rect;
    };
    /// The lines as laid out for drawing.
    const std::vector<Line>& getLines() const { return lines_; }
    /// Number of laid-out lines.
    int getStringNumLines() const { return static_cast<int>(lines_.size()); }

    void draw(const DrawContext& context) override;

private:
    void layout();

    TTFConfig config_;
    std::string fontPath_;
    std::string text_;
    Size dimensions_;
    TextHAlignment hAlignment_ = TextHAlignment::LEFT;
    TextVAlignment vAlignment_ = TextVAlignment::TOP;
    std::vector<Line> lines_;
};

}  // namespace engine
