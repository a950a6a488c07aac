/*
 * Measures, wraps and aligns text and hands it to the render backend to draw. The setters for
 * text, font, box and alignment store their values and run one shared layout pass, which rebuilds
 * the placed lines and the content size; drawing only copies those lines into a command. Nothing
 * is placed until a font has been accepted, and accepting one needs the Director's render backend,
 * so the backend has to be in place before a label is made from a font.
 */
#include "engine/scene/Label.h"

#include <algorithm>
#include <cmath>

#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/scene/Director.h"
#include "engine/scene/RenderBackend.h"

namespace engine {

Label* Label::create() {
    return createAutoreleased<Label>();
}

Label* Label::createWithTTF(const std::string& text, const std::string& fontFile, float fontSize,
                            const Size& dimensions, TextHAlignment hAlignment, TextVAlignment vAlignment) {
    // The font goes first, because a label without a usable one is not handed out. Box and
    // alignment are then stored directly, so that the single setString() call lays the text out
    // with both in place.
    auto* label = new Label();
    if (!label->init() || !label->setTTFConfig(TTFConfig(fontFile, fontSize))) {
        // Not auto-released yet, so it has to be deleted by hand.
        delete label;
        return nullptr;
    }
    label->dimensions_ = dimensions;
    label->hAlignment_ = hAlignment;
    label->vAlignment_ = vAlignment;
    label->setString(text);
    label->autorelease();
    return label;
}

bool Label::init() {
    if (!Node::init()) return false;
    setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    return true;
}

// Checks everything before storing anything, so a refused font leaves the previous one and its
// lines in use.
bool Label::setTTFConfig(const TTFConfig& config) {
    const std::string path = FileUtils::getInstance().fullPathForFilename(config.fontFilePath);
    if (path.empty()) {
        log("Label: font file %s not found", config.fontFilePath.c_str());
        return false;
    }
    // The negated comparison refuses NaN as well; the second test catches infinity.
    if (!(config.fontSize > 0.0f) || !std::isfinite(config.fontSize)) {
        log("Label: font %s: size %g is not a positive number", config.fontFilePath.c_str(), config.fontSize);
        return false;
    }
    RenderBackend* backend = Director::getInstance().getRenderBackend();
    if (!backend) {
        log("Label: font %s: no render backend to measure text", config.fontFilePath.c_str());
        return false;
    }
    if (!backend->canUseFont(path, config.fontSize)) {
        log("Label: font file %s cannot be used", config.fontFilePath.c_str());
        return false;
    }
    config_ = config;
    fontPath_ = path;
    layout();
    return true;
}

void Label::setString(const std::string& text) {
    // A text without lines, because it is empty or came before the font, is laid out again even
    // when unchanged.
    if (text == text_ && !lines_.empty()) return;
    text_ = text;
    layout();
}

void Label::setDimensions(float width, float height) {
    // Zero means no limit in that direction: layout() then takes the text's own width or height.
    // Negative values count as zero.
    dimensions_ = Size(std::max(0.0f, width), std::max(0.0f, height));
    layout();
}

void Label::setAlignment(TextHAlignment h, TextVAlignment v) {
    hAlignment_ = h;
    vAlignment_ = v;
    layout();
}

void Label::setTextColor(const Color4B& color) {
    setColor(color.rgb());
    setOpacity(color.a);
}

void Label::layout() {
    lines_.clear();
    RenderBackend* backend = Director::getInstance().getRenderBackend();
    // Without a font or a backend nothing can be measured; the label takes its box as its size and
    // has no lines to draw.
    if (fontPath_.empty() || !backend) {
        setContentSize(dimensions_);
        return;
    }
    const float size = config_.fontSize;
    auto measure = [&](const std::string& s) { return backend->measureText(fontPath_, size, s); };

    std::vector<std::string> texts;
    if (!text_.empty()) {
        std::size_t start = 0;
        while (true) {
            // Each newline ends a paragraph, and empty ones keep their line: "a\n\nb" gives three
            // lines, "a\n" gives two.
            const std::size_t end = text_.find('\n', start);
            const std::string paragraph =
                text_.substr(start, end == std::string::npos ? std::string::npos : end - start);
            // A line still wider than the box (one long word: a file's path) breaks before its slashes.
            auto pushLine = [&](const std::string& whole) {
                if (whole.find('/') == std::string::npos || measure(whole) <= dimensions_.width) {
                    texts.push_back(whole);
                    return;
                }
                std::string piece;
                std::size_t from = 0;
                while (from < whole.size()) {
                    // Searching from the next character skips the slash that a part begins with:
                    // "ab/cd/ef" splits into "ab", "/cd" and "/ef", which are joined again as long
                    // as they fit.
                    std::size_t slash = whole.find('/', from + 1);
                    const std::string part =
                        whole.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
                    if (!piece.empty() && measure(piece + part) > dimensions_.width) {
                        texts.push_back(piece);
                        piece.clear();
                    }
                    piece += part;
                    if (slash == std::string::npos) break;
                    from = slash;
                }
                if (!piece.empty()) texts.push_back(piece);
            };
            if (dimensions_.width > 0.0f && measure(paragraph) > dimensions_.width) {
                // Greedy wrapping at spaces; a word wider than the box keeps a line of its own.
                std::string line;
                std::size_t at = 0;
                while (at <= paragraph.size()) {
                    std::size_t space = paragraph.find(' ', at);
                    if (space == std::string::npos) space = paragraph.size();
                    const std::string word = paragraph.substr(at, space - at);
                    const std::string candidate = line.empty() ? word : line + " " + word;
                    // With a width of 10 and characters 1 wide, "aaaa bbbb cccc" becomes "aaaa
                    // bbbb" (9 wide) and "cccc", as all three words would need 14.
                    if (!line.empty() && measure(candidate) > dimensions_.width) {
                        pushLine(line);
                        line = word;
                    } else {
                        line = candidate;
                    }
                    at = space + 1;
                }
                pushLine(line);
            } else {
                texts.push_back(paragraph);
            }
            if (end == std::string::npos) break;
            start = end + 1;
        }
    }

    const float lineHeight = backend->lineHeight(fontPath_, size);
    float widest = 0.0f;
    std::vector<float> widths;
    for (const std::string& t : texts) {
        widths.push_back(measure(t));
        widest = std::max(widest, widths.back());
    }
    const float textHeight = lineHeight * static_cast<float>(texts.size());
    const float width = dimensions_.width > 0.0f ? dimensions_.width : widest;
    const float height = dimensions_.height > 0.0f ? dimensions_.height : textHeight;
    setContentSize(Size(width, height));

    // The upper edge of the first line, with y growing upwards. For a height of 100 and two lines
    // of 20, top is 100, centered 70 and at the bottom 40; the centered lines then start at y 50
    // and 30.
    float top = height;
    if (vAlignment_ == TextVAlignment::CENTER) top = (height + textHeight) * 0.5f;
    if (vAlignment_ == TextVAlignment::BOTTOM) top = textHeight;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        float x = 0.0f;
        if (hAlignment_ == TextHAlignment::CENTER) x = (width - widths[i]) * 0.5f;
        if (hAlignment_ == TextHAlignment::RIGHT) x = width - widths[i];
        const float y = top - lineHeight * static_cast<float>(i + 1);
        lines_.push_back(Line{texts[i], Rect(x, y, widths[i], lineHeight)});
    }
}

void Label::draw(const DrawContext& context) {
    if (!context.backend || lines_.empty()) return;
    TextCommand command;
    command.node = this;
    command.kind = kindName();
    command.fontFile = fontPath_;
    command.fontSize = config_.fontSize;
    for (const Line& line : lines_) command.lines.push_back(TextCommand::Line{line.text, line.rect});
    command.nodeToWorld = context.nodeToWorld;
    command.color = context.displayedColor;
    command.opacity = context.displayedOpacity;
    context.backend->drawText(command);
}

}  // namespace engine
