/*
 * Rebuilds a vector result from SVG text with one forward scan and no document tree.
 * ParseVectorizeSVG cuts the text into tags and lets a few local variables (group depth, current
 * group kind, latest gradient, patch in progress) decide where each path goes. Path data passes
 * through ParseVectorPathData and colours through ParseSvgHexColour. Because the state is carried
 * forward, the order of tags matters: a gradient has to come before the path that uses it, and a
 * mask before its patch group closes.
 */
#include "vector/own_svg_reader.h"

#include "vector/svg_loop_builder.h"
#include "vector/svg_number_text.h"

#include <cmath>
#include <string_view>

namespace tq {

namespace {

// The value of ` name="..."` in the tag text; empty when absent or unterminated.
std::string_view TagAttr(std::string_view tag, std::string_view name) {
    size_t from = 0;
    while (true) {
        const size_t at = tag.find(name, from);
        if (at == std::string_view::npos) return {};
        from = at + 1;
        // A hit counts only after a space and directly before an equals sign and quote. Searching
        // for width thus passes over stroke-width, where a hyphen precedes it, and searching for
        // stroke passes over it too, as a hyphen follows.
        if (at == 0 || tag[at - 1] != ' ') continue;
        const size_t eq = at + name.size();
        if (eq + 1 >= tag.size() || tag[eq] != '=' || tag[eq + 1] != '"') continue;
        const size_t end = tag.find('"', eq + 2);
        if (end == std::string_view::npos) return {};
        return tag.substr(eq + 2, end - eq - 2);
    }
}

float TagAttrFloat(std::string_view tag, std::string_view name, float fallback) {
    return SvgTextToFloatOr(TagAttr(tag, name), fallback);
}

// A rounded size, halves to even; 0 for text that is no number or out of range.
int RoundedSize(float v) {
    // Converting a float beyond int's range is undefined, so large values are stopped here. With
    // the default rounding mode 2.5 gives 2 and 3.5 gives 4.
    if (!std::isfinite(v) || std::fabs(v) > 1.0e9f) return 0;
    return static_cast<int>(std::nearbyint(v));
}

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

uint32_t ParseSvgHexColour(std::string_view text) {
    // Seven characters starting with # always come back with alpha 255, so 0 can only mean that no
    // such text was there. ParseVectorizeSVG uses this to fall back to another attribute.
    if (text.size() != 7 || text[0] != '#') return 0;
    uint32_t rgb = 0;
    for (size_t i = 1; i < 7; ++i) {
        const int d = HexDigit(text[i]);
        if (d < 0) return 0xFF000000u;
        // Four bits per digit, the first digit ending up highest: #FF8000 gives 0x00FF8000, and
        // 0xFFFF8000 once alpha is added.
        rgb = (rgb << 4) | static_cast<uint32_t>(d);
    }
    return 0xFF000000u | rgb;
}

std::vector<VectorLoop> ParseVectorPathData(std::string_view d) {
    SvgLoopBuilder builder;
    size_t cursor = 0;
    // Takes the longest run of number characters after any spaces. Signs do not split a run, so
    // 10-5 would be read as one piece; the separating spaces are required.
    auto number = [&]() -> float {
        while (cursor < d.size() && d[cursor] == ' ') ++cursor;
        const size_t start = cursor;
        while (cursor < d.size()) {
            const char c = d[cursor];
            if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E') ++cursor;
            else break;
        }
        return SvgTextToFloatOr(d.substr(start, cursor - start), 0.0f);
    };
    auto point = [&]() -> VecPoint {
        const float x = number();
        const float y = number();
        return {x, y};
    };
    // Each turn consumes at least one character, so the loop ends on any input. In "M 0 0 L 10 0
    // Z" the letters start commands and the spaces between them are skipped. Every segment needs
    // its own letter: further numbers after a complete point are passed over.
    while (cursor < d.size()) {
        const char c = d[cursor++];
        if (c == 'M') builder.MoveTo(point());
        else if (c == 'L') builder.LineTo(point());
        else if (c == 'C') {
            // Read into named values first, because C++ does not fix the order in which call
            // arguments are evaluated and each read moves the shared cursor.
            const VecPoint c1 = point();
            const VecPoint c2 = point();
            const VecPoint p = point();
            builder.CurveTo(c1, c2, p);
        } else if (c == 'Z') builder.Close();
    }
    return builder.Finish();
}

bool ParseVectorizeSVG(const QByteArray& svg, ParsedVectorSvg& out) {
    // Cleared at once and filled only at the very end, so a refused file leaves the defaults.
    out = ParsedVectorSvg{};
    const std::string_view text(svg.constData(), static_cast<size_t>(svg.size()));
    int width = 0, height = 0, depth = 0, outlineGroups = 0;
    float stroke = 1.0f;
    uint32_t backdrop = 0;
    VectorDrawMode mode;
    mode.OverlayPasses = 0;
    // These flags say which kind of group the scan is in. outlinesOwn marks an outline group with
    // geometry of its own; without one the overlay list stays empty, meaning that the base
    // regions' outlines are stroked.
    bool inOutlines = false, outlinesOwn = false, inFills = false;
    // The latest gradient read. A path filled by url( takes these values without looking up the
    // id, so its gradient must be the last one before it.
    uint32_t stop0 = 0, stop1 = 0;
    VecPoint gradFrom, gradTo;
    VectorPatch patch;
    std::vector<VectorRegion> patchRegions, base, overlay;
    std::vector<VectorPatch> patches;

    auto region = [&](std::string_view tag) {
        VectorRegion r;
        r.Area = 0;
        const std::string_view fill = TagAttr(tag, "fill");
        if (fill == "none") {
            // One unfilled path switches the draw mode of the whole result to paths only.
            mode.PathsOnly = true;
            mode.PathWidth = stroke;
            r.Color = ParseSvgHexColour(TagAttr(tag, "stroke"));
        } else if (StartsWith(fill, "url(")) {
            r.Color = stop0;
            r.Color2 = stop1;
            r.GradFrom = gradFrom;
            r.GradTo = gradTo;
        } else {
            r.Color = ParseSvgHexColour(fill);
        }
        r.Loops = SharedArray<VectorLoop>(ParseVectorPathData(TagAttr(tag, "d")));
        return r;
    };

    size_t pos = 0;
    while (true) {
        const size_t lt = text.find('<', pos);
        if (lt == std::string_view::npos) break;
        // A tag ends at the first > even inside quotes. Tags that match no branch below are
        // skipped.
        const size_t gt = text.find('>', lt + 1);
        if (gt == std::string_view::npos) break;
        const std::string_view tag = text.substr(lt, gt - lt + 1);
        pos = gt + 1;

        // The order of the branches matters: the special group forms are tested before the plain
        // "<g ", which would match them as well.
        if (StartsWith(tag, "<svg ")) {
            width = RoundedSize(TagAttrFloat(tag, "width", 0));
            height = RoundedSize(TagAttrFloat(tag, "height", 0));
            stroke = TagAttrFloat(tag, "stroke-width", 1);
        } else if (StartsWith(tag, "<g transform=")) {
            // Starts a new patch. The mask, image, rect and path tags that follow fill it until
            // the depth is back at 0. For translate(12 34) the offsets become 12 and 34; with a
            // single number OffsetY keeps its default.
            patch = VectorPatch{};
            patch.Width = patch.Height = 0;
            patch.Opacity = 1;
            patch.Stroke = stroke;
            const std::string_view t = TagAttr(tag, "transform");
            const size_t open = t.find('('), close = t.find(')');
            if (open != std::string_view::npos && close != std::string_view::npos && close > open) {
                const std::string_view inner = t.substr(open + 1, close - open - 1);
                const size_t space = inner.find(' ');
                int v = 0;
                patch.OffsetX = SvgTextToInt(inner.substr(0, space), v) ? v : 0;
                if (space != std::string_view::npos) {
                    const std::string_view second = inner.substr(space + 1);
                    patch.OffsetY = SvgTextToInt(second.substr(0, second.find(' ')), v) ? v : 0;
                }
            }
            patchRegions.clear();
            ++depth;
        } else if (depth == 0 && StartsWith(tag, "<g fill=\"none\"")) {
            mode.Overlay = true;
            ++outlineGroups;
            int passes = 0;
            // Without a stated pass count, each outline group counts as one pass: after three
            // groups the value is 3.
            mode.OverlayPasses = SvgTextToInt(TagAttr(tag, "data-tq-passes"), passes) ? passes : outlineGroups;
            mode.OverlayWidth = TagAttrFloat(tag, "stroke-width", stroke);
            mode.OverlayColor = ParseSvgHexColour(TagAttr(tag, "data-tq-stroke"));
            if (mode.OverlayColor == 0) mode.OverlayColor = ParseSvgHexColour(TagAttr(tag, "stroke"));
            mode.OverlayOpacity = TagAttrFloat(tag, "data-tq-opacity", TagAttrFloat(tag, "opacity", 1));
            mode.OverlayMultiply = TagAttr(tag, "data-tq-multiply") == "1" ||
                                   tag.find("mix-blend-mode:multiply") != std::string_view::npos;
            inOutlines = true;
            // Only the first outline group can supply overlay regions, so repeated groups add
            // passes and not duplicate shapes.
            outlinesOwn = TagAttr(tag, "id") == "outlines" && outlineGroups == 1;
            ++depth;
        } else if (depth == 0 && StartsWith(tag, "<g id=\"fills\"")) {
            // A fills group means that the outlines lie beneath. Opacity and multiply are then
            // read from this group and replace what an earlier outline group had set.
            mode.OverlayUnder = true;
            mode.OverlayOpacity = TagAttrFloat(tag, "opacity", 1);
            mode.OverlayMultiply = tag.find("mix-blend-mode:multiply") != std::string_view::npos;
            inFills = true;
            ++depth;
        } else if (StartsWith(tag, "<g ")) {
            patch.Opacity = TagAttrFloat(tag, "opacity", 1);
            ++depth;
        } else if (StartsWith(tag, "</g")) {
            --depth;
            // Outline and fills groups only clear their flag. Any other group closing at depth 0
            // completes a patch, while an inner group closing at depth 1 stores nothing.
            if (inOutlines) inOutlines = false;
            else if (inFills) inFills = false;
            else if (depth == 0) {
                patch.Regions = RegionList(patchRegions);
                patches.push_back(patch);
            }
        } else if (StartsWith(tag, "<mask ")) {
            patch.Width = RoundedSize(TagAttrFloat(tag, "width", 0));
            patch.Height = RoundedSize(TagAttrFloat(tag, "height", 0));
            // Multiplied as 64-bit: 65536 x 65536 is 4294967296, which would overflow an int.
            if (static_cast<long long>(patch.Width) * patch.Height > kMaxReadPatchPixels) return false;
        } else if (StartsWith(tag, "<image ")) {
            const std::string_view href = TagAttr(tag, "href");
            const size_t at = href.find("base64,");
            if (at != std::string_view::npos) {
                // Skips the seven characters of the marker and keeps the mask as base64 text;
                // nothing is decoded here.
                const std::string_view mask = href.substr(at + 7);
                patch.MaskPngB64 = QByteArray(mask.data(), static_cast<qsizetype>(mask.size()));
            }
        } else if (StartsWith(tag, "<linearGradient ")) {
            gradFrom = {TagAttrFloat(tag, "x1", 0), TagAttrFloat(tag, "y1", 0)};
            gradTo = {TagAttrFloat(tag, "x2", 0), TagAttrFloat(tag, "y2", 0)};
        } else if (StartsWith(tag, "<stop ")) {
            const uint32_t c = ParseSvgHexColour(TagAttr(tag, "stop-color"));
            if (TagAttrFloat(tag, "offset", 0) < 0.5f) stop0 = c;
            else stop1 = c;
        } else if (StartsWith(tag, "<rect ")) {
            const uint32_t c = ParseSvgHexColour(TagAttr(tag, "fill"));
            // Inside a group other than the fills a rectangle is the patch's backdrop, otherwise
            // the whole picture's.
            if (depth > 0 && !inFills) patch.Backdrop = c;
            else backdrop = c;
        } else if (StartsWith(tag, "<path ") && inOutlines) {
            // Paths of the other outline groups are dropped, since their shapes are already held
            // as base or overlay regions.
            if (outlinesOwn) {
                VectorRegion r;
                r.Color = ParseSvgHexColour(TagAttr(tag, "data-c"));
                if (r.Color == 0) r.Color = ParseSvgHexColour(TagAttr(tag, "stroke"));
                r.Loops = SharedArray<VectorLoop>(ParseVectorPathData(TagAttr(tag, "d")));
                overlay.push_back(std::move(r));
            }
        } else if (StartsWith(tag, "<path ")) {
            VectorRegion r = region(tag);
            if (depth == 0 || inFills) {
                base.push_back(std::move(r));
            } else {
                // Set again by each path, so the last path's width holds for the whole patch.
                patch.Stroke = TagAttrFloat(tag, "stroke-width", stroke);
                patchRegions.push_back(std::move(r));
            }
        }
    }
    if (width < 1 || height < 1 || (base.empty() && patches.empty())) return false;
    mode.OverlayRegions = RegionList(std::move(overlay));
    // The draw mode counts at least one pass (a file without outlines names none).
    if (mode.OverlayPasses < 1) mode.OverlayPasses = 1;
    if (mode.PathsOnly && !base.empty()) {
        // The common colour of all base regions, or 0 as soon as one differs: two red regions give
        // red, a red and a blue one give 0.
        mode.PathColor = base.front().Color;
        for (const VectorRegion& r : base)
            if (r.Color != mode.PathColor) {
                mode.PathColor = 0;
                break;
            }
    }
    out.regions = std::move(base);
    out.patches = std::move(patches);
    out.width = width;
    out.height = height;
    out.backdrop = backdrop;
    out.stroke = stroke;
    out.mode = mode;
    return true;
}

} // namespace tq
