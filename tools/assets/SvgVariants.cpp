/*
 * Turns one SVG drawing into a variant by editing its text directly, without parsing the XML into
 * a tree. deriveSvg swaps colours first; if a variant is named, it then puts a filtered group
 * around everything between the root's opening tag and the last closing tag. The helpers that
 * build the filters each end with a group left open, and deriveSvg closes it. svgSize runs before
 * the wrapping because the lit and pressed effects are computed from the root's width and height,
 * and a drawing it refuses gets no variant.
 */
#include "SvgVariants.h"

#include <cctype>
#include <cmath>
#include <cstdio>

namespace assets {
using engine::Result;

namespace {

std::string lower(std::string text) {
    // The cast to unsigned char matters: tolower is undefined for negative values, which plain
    // char gives for non-ASCII bytes where it is signed.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The root element's opening tag: [begin, end) with end just past its '>'.
bool rootTag(const std::string& svg, std::size_t& begin, std::size_t& end) {
    begin = svg.find("<svg");
    if (begin == std::string::npos) return false;
    end = svg.find('>', begin);
    if (end == std::string::npos) return false;
    ++end;
    return true;
}

bool attribute(const std::string& tag, const std::string& name, std::string& value) {
    std::size_t at = 0;
    while ((at = tag.find(name, at)) != std::string::npos) {
        // A match counts only after white space, so a search for width passes over stroke-width,
        // where the character before the name is a hyphen, and goes on to the next occurrence.
        const bool boundary = at > 0 && std::isspace(static_cast<unsigned char>(tag[at - 1]));
        std::size_t eq = at + name.size();
        while (eq < tag.size() && std::isspace(static_cast<unsigned char>(tag[eq]))) ++eq;
        if (boundary && eq < tag.size() && tag[eq] == '=') {
            std::size_t q = eq + 1;
            while (q < tag.size() && std::isspace(static_cast<unsigned char>(tag[q]))) ++q;
            // Either quote mark may open the value, and the same mark must close it. An unquoted
            // value ends the search as not found.
            if (q >= tag.size() || (tag[q] != '"' && tag[q] != '\'')) return false;
            const std::size_t close = tag.find(tag[q], q + 1);
            if (close == std::string::npos) return false;
            value = tag.substr(q + 1, close - q - 1);
            return true;
        }
        at += name.size();
    }
    return false;
}

// Replaces every colour literal equal to `from` (any case, not part of a longer hex run).
std::string recolour(const std::string& text, const std::string& from, const std::string& to) {
    const std::string key = lower(from);
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        // The character after the match must not be a hex digit: with #fff as the key, the start
        // of #ffffff is left alone, while #FFF followed by a quote is replaced.
        if (text[i] == '#' && i + key.size() <= text.size() && lower(text.substr(i, key.size())) == key &&
            (i + key.size() == text.size() ||
             !std::isxdigit(static_cast<unsigned char>(text[i + key.size()])))) {
            out += to;
            i += key.size();
        } else {
            out += text[i++];
        }
    }
    return out;
}

std::string litDefs(const std::string& glow, const SvgSize& size) {
    // The blur is 6% of the shorter side but at least 2 points: a 200 by 100 drawing gets 6, a 20
    // by 20 one gets 2 instead of 1.2.
    const double blur = std::max(2.0, std::min(size.width, size.height) * 0.06);
    char text[2048];
    // Doubled percent signs print as one. The halves passed for the ellipse are exact because
    // svgSize refuses odd sizes. The glow is merged twice under the brightened drawing to make it
    // stronger.
    std::snprintf(
        text, sizeof text,
        "<defs>"
        "<radialGradient id=\"vtLitBurst\" cx=\"50%%\" cy=\"50%%\" r=\"50%%\">"
        "<stop offset=\"0\" stop-color=\"#ffffff\" stop-opacity=\"0.95\"/>"
        "<stop offset=\"0.35\" stop-color=\"%s\" stop-opacity=\"0.75\"/>"
        "<stop offset=\"1\" stop-color=\"%s\" stop-opacity=\"0\"/></radialGradient>"
        "<filter id=\"vtLitGlow\" x=\"-30%%\" y=\"-40%%\" width=\"160%%\" height=\"180%%\" "
        "color-interpolation-filters=\"sRGB\">"
        "<feColorMatrix in=\"SourceGraphic\" type=\"matrix\" values=\"1.22 0 0 0 0.07 0 1.22 0 0 0.07 "
        "0 0 1.22 0 0.07 0 0 0 1 0\" result=\"bright\"/>"
        "<feMorphology in=\"SourceAlpha\" operator=\"dilate\" radius=\"%.2f\" result=\"fat\"/>"
        "<feGaussianBlur in=\"fat\" stdDeviation=\"%.2f\" result=\"blur\"/>"
        "<feFlood flood-color=\"%s\"/>"
        "<feComposite in2=\"blur\" operator=\"in\" result=\"glow\"/>"
        "<feMerge><feMergeNode in=\"glow\"/><feMergeNode in=\"glow\"/><feMergeNode in=\"bright\"/>"
        "</feMerge></filter></defs>"
        "<ellipse cx=\"%d\" cy=\"%d\" rx=\"%d\" ry=\"%d\" fill=\"url(#vtLitBurst)\"/>"
        "<g filter=\"url(#vtLitGlow)\">",
        glow.c_str(), glow.c_str(), blur * 0.4, blur, glow.c_str(), size.width / 2, size.height / 2,
        size.width / 2, size.height / 2);
    return text;
}

std::string pressedDefs(const SvgSize& size) {
    char text[1024];
    const double cx = size.width / 2.0, cy = size.height / 2.0;
    // Transforms apply from right to left: the centre moves to the origin, the content shrinks to
    // 96% and moves back. The extra 1.5% of the height is scaled too, so a 100 point drawing sinks
    // by 1.44 points.
    std::snprintf(
        text, sizeof text,
        "<defs><filter id=\"vtPressed\" color-interpolation-filters=\"sRGB\">"
        "<feColorMatrix type=\"matrix\" values=\"0.78 0 0 0 0 0 0.78 0 0 0 0 0 0.78 0 0 0 0 0 1 0\"/>"
        "</filter></defs>"
        "<g filter=\"url(#vtPressed)\" transform=\"translate(%.2f %.2f) scale(0.96) translate(%.2f %.2f)\">",
        cx, cy, -cx, -cy + size.height * 0.015);
    return text;
}

std::string greyDefs() {
    return "<defs><filter id=\"vtGrey\" color-interpolation-filters=\"sRGB\">"
           "<feColorMatrix type=\"saturate\" values=\"0.15\"/>"
           "<feComponentTransfer><feFuncR type=\"linear\" slope=\"0.75\"/><feFuncG type=\"linear\" "
           "slope=\"0.75\"/>"
           "<feFuncB type=\"linear\" slope=\"0.75\"/></feComponentTransfer></filter></defs>"
           "<g filter=\"url(#vtGrey)\">";
}

}  // namespace

Result<SvgSize> svgSize(const std::string& svgText) {
    std::size_t begin = 0, end = 0;
    if (!rootTag(svgText, begin, end)) return Result<SvgSize>::failure("no <svg> root element");
    const std::string tag = svgText.substr(begin, end - begin);
    SvgSize size;
    // Pointers to both fields let one loop apply the same checks to width and height.
    int* fields[2] = {&size.width, &size.height};
    const char* names[2] = {"width", "height"};
    for (int i = 0; i < 2; ++i) {
        std::string value;
        if (!attribute(tag, names[i], value))
            return Result<SvgSize>::failure(std::string("the root has no ") + names[i]);
        // Drops a px suffix, so 64px reads as 64. A bare px keeps its letters and is refused
        // below.
        if (value.size() > 2 && value.compare(value.size() - 2, 2, "px") == 0) value.resize(value.size() - 2);
        char* rest = nullptr;
        const long number = std::strtol(value.c_str(), &rest, 10);
        // The whole value must be consumed, so 64.5 and 50% fail on what is left over. Accepted
        // values are even and run from 2 to 4096.
        if (value.empty() || *rest != '\0' || number <= 0 || number > 4096 || number % 2 != 0) {
            return Result<SvgSize>::failure(std::string("the root ") + names[i] + " \"" + value +
                                            "\" is not a whole, even number of points");
        }
        *fields[i] = static_cast<int>(number);
    }
    return Result<SvgSize>::success(size);
}

Result<std::string> deriveSvg(const std::string& svgText, const FrameSpec& spec) {
    std::string text = svgText;
    // The pairs apply in order to the same text, so a later pair also changes colours an earlier
    // one has just written. This happens before the filters are added, so their own colours stay
    // as given.
    for (const auto& [from, to] : spec.recolour) text = recolour(text, from, to);
    if (spec.variant.empty()) return Result<std::string>::success(std::move(text));

    Result<SvgSize> size = svgSize(text);
    if (!size) return Result<std::string>::failure(size.error());
    std::size_t begin = 0, end = 0;
    // The result needs no check, since svgSize has already found this tag in the same text.
    rootTag(text, begin, end);
    // The last closing tag is the root's; nested svg elements close earlier and stay inside the
    // group.
    const std::size_t close = text.rfind("</svg>");
    if (close == std::string::npos || close < end) return Result<std::string>::failure("no closing </svg>");

    std::string open;
    // What follows the prefix is the glow colour: lit:#ffcc00 passes #ffcc00.
    if (spec.variant.rfind("lit:", 0) == 0) {
        open = litDefs(spec.variant.substr(4), size.value());
    } else if (spec.variant == "pressed") {
        open = pressedDefs(size.value());
    } else if (spec.variant == "grey") {
        open = greyDefs();
    } else {
        return Result<std::string>::failure("unknown variant \"" + spec.variant + "\"");
    }
    return Result<std::string>::success(text.substr(0, end) + open + text.substr(end, close - end) + "</g>" +
                                        text.substr(close));
}

}  // namespace assets
