/*
 * Turns an SVG document into flat-coloured vector regions in drawing order. A first pass over the
 * text collects style sheets and gradient colours, a second turns elements into filled and stroked
 * outlines with inherited styles, and a last step scales everything to the opening size and
 * converts each outline to a region. The passes must run in that order, because a shape may refer
 * to a gradient or class that is defined further down. They share the style sheet, the shape list
 * and the size read from the root element.
 */
#include "vector/general_svg_reader.h"

#include "gfx/parallel.h"
#include "vector/svg_loop_builder.h"
#include "vector/svg_path_data.h"
#include "vector/svg_style.h"
#include "vector/svg_tag_scanner.h"

#include <QPainterPathStroker>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <string_view>

namespace tq {

namespace {

// Compared exactly with the tag name, so entries must be in lower case. Whatever is nested in
// these elements is skipped too; style sheets and gradients have already been read by CollectDefs.
constexpr std::string_view kSkipped[] = {"defs", "clippath", "mask", "marker", "pattern", "symbol", "lineargradient",
                                         "radialgradient", "filter", "metadata", "title", "desc", "text", "image",
                                         "foreignobject", "style"};

// True when the path is one contour whose outline never crosses itself: its fill is the
// same under both rules. Contours of more than 4096 points count as crossing.
bool SimpleContour(const QPainterPath& path) {
    // Curves come back as flattened polygons, so the test below only has to deal with straight
    // edges.
    const QList<QPolygonF> polygons = path.toSubpathPolygons();
    if (polygons.size() != 1) return false;
    const QPolygonF& poly = polygons.front();
    const qsizetype n = poly.size();
    // Each edge is compared with nearly all others, which at 4096 points is already about 8
    // million pairs.
    if (n > 4096) return false;
    auto cross = [](QPointF o, QPointF a, QPointF b) {
        return (a.x() - o.x()) * (b.y() - o.y()) - (a.y() - o.y()) * (b.x() - o.x());
    };
    // Edges i and j (closing edge included) that are not neighbours may not meet.
    for (qsizetype i = 0; i < n; ++i) {
        const QPointF a = poly[i], b = poly[(i + 1) % n];
        for (qsizetype j = i + 2; j < n; ++j) {
            // The first and the closing edge share a corner, so they are neighbours although their
            // indices are far apart.
            if (i == 0 && j == n - 1) continue;
            const QPointF c = poly[j], d = poly[(j + 1) % n];
            // The signs tell on which side of one edge the ends of the other lie; a crossing needs
            // opposite signs for both pairs. For (0,0)-(2,2) and (0,2)-(2,0) the values are -4, 4,
            // 4, -4, which is a crossing.
            const double d1 = cross(c, d, a), d2 = cross(c, d, b), d3 = cross(a, b, c), d4 = cross(a, b, d);
            if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return false;
            if (d1 == 0 && d2 == 0 && d3 == 0 && d4 == 0) return false;  // overlapping on one line
        }
    }
    return true;
}

bool IsSkipped(const std::string& name) {
    return std::find(std::begin(kSkipped), std::end(kSkipped), name) != std::end(kSkipped);
}

// One fill or one stroke outline. The position in the list is the drawing order, so later shapes
// cover earlier ones.
struct SvgShape {
    QPainterPath path;  // document space
    uint32_t colour = 0;
    bool needsUnion = false;  // its fill differs under the even-odd rule unless united
};

// Holds the state of a single read: call CollectDefs, ParseShapes and Finish once each, in that
// order. The text is only viewed, so the byte array must outlive the reader.
class GenericReader {
public:
    explicit GenericReader(const QByteArray& svg) : text_(svg.constData(), static_cast<size_t>(svg.size())) {}

    // Each gradient with an id is reduced to one entry in Refs: "c:" and the colour of its first
    // usable stop, "r:" and the id of the gradient it links to, or an empty text when it has
    // neither.
    void CollectDefs() {
        size_t pos = 0;
        SvgTag tag;
        std::string current;
        while (SvgNextTag(text_, pos, tag)) {
            const bool gradient = tag.name == "lineargradient" || tag.name == "radialgradient";
            if (tag.closing) {
                if (gradient) current.clear();
                continue;
            }
            if (tag.name == "style") {
                // Continues at the closing tag so that the CSS text is not scanned for tags.
                // Without a closing tag the sheet is ignored.
                const size_t end = text_.find("</style", pos);
                if (end != std::string_view::npos) {
                    ParseSvgCss(text_.substr(pos, end - pos), sheet_);
                    pos = end;
                }
            } else if (gradient) {
                current = std::string(tag.Attr("id"));
                if (!current.empty()) {
                    std::string_view href = tag.Attr("href");
                    if (href.empty()) href = tag.Attr("xlink:href");
                    // A link "#a" is stored as "r:a". A stop colour found later replaces it, so
                    // the gradient's own stops win over the linked ones.
                    sheet_.Refs[current] = href.starts_with('#') ? "r:" + std::string(href.substr(1)) : std::string();
                }
                // A self-closing gradient has no closing tag to end it, and later stops must not
                // be credited to it.
                if (tag.selfClosing) current.clear();
            } else if (tag.name == "stop" && !current.empty()) {
                std::string_view colour = tag.Attr("stop-color");
                const std::string_view style = tag.Attr("style");
                const size_t at = style.find("stop-color:");
                if (at != std::string_view::npos) {
                    // The style attribute takes precedence over the plain one. 11 is the length of
                    // "stop-color:", so "stop-color:#f00;stop-opacity:1" yields "#f00".
                    colour = style.substr(at + 11);
                    colour = colour.substr(0, colour.find(';'));
                }
                std::string& ref = sheet_.Refs[current];
                // Once a colour is stored, the remaining stops are passed over.
                if (!colour.empty() && !ref.starts_with("c:")) {
                    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
                    while (!colour.empty() && space(colour.front())) colour.remove_prefix(1);
                    while (!colour.empty() && space(colour.back())) colour.remove_suffix(1);
                    ref = "c:" + std::string(colour);
                }
            }
        }
    }

    // The stack holds the style of each open element above a default entry, and a child starts
    // from a copy of its parent's. Skipped elements never touch the stack; they are counted in
    // skipDepth instead.
    void ParseShapes() {
        std::vector<SvgStyle> stack(1);
        int skipDepth = 0;
        size_t pos = 0;
        SvgTag tag;
        while (SvgNextTag(text_, pos, tag)) {
            if (tag.closing) {
                // Closing tags must undo whichever of the two their opening tag changed. In a defs
                // holding a g, the depth goes 1, 2, 1, 0 and the stack is left alone. The default
                // entry is never popped, so a stray closing tag cannot empty the stack.
                if (skipDepth > 0) --skipDepth;
                else if (stack.size() >= 2) stack.pop_back();
                continue;
            }
            if (skipDepth > 0 || IsSkipped(tag.name)) {
                if (!tag.selfClosing) ++skipDepth;
                continue;
            }
            SvgStyle style = stack.back();
            ApplySvgElementStyle(style, tag, sheet_);
            QPainterPath path;
            bool made = false;
            bool simple = false;  // one contour that cannot cross itself
            auto length = [&](const char* name, float fallback) { return ParseSvgLength(tag.Attr(name), fallback); };
            const std::string& name = tag.name;
            if (name == "svg") {
                // Only the first svg element sets the picture's size; nested ones just pass on
                // their style.
                if (!svgSeen_) {
                    svgSeen_ = true;
                    width_ = length("width", 0);
                    height_ = length("height", 0);
                    const std::vector<float> vb = ParseSvgNumberList(tag.Attr("viewBox"));
                    // A view box with missing numbers or without a positive size counts as absent,
                    // and Finish then derives one.
                    hasViewBox_ = vb.size() == 4 && vb[2] > 0 && vb[3] > 0;
                    if (hasViewBox_) viewBox_ = QRectF(vb[0], vb[1], vb[2], vb[3]);
                }
            } else if (name == "path") {
                const std::string_view d = tag.Attr("d");
                if (!d.empty()) {
                    path = ParseSvgPathData(d);
                    made = true;
                }
            } else if (name == "rect") {
                const float x = length("x", 0), y = length("y", 0), w = length("width", 0), h = length("height", 0);
                float rx = length("rx", -1), ry = length("ry", -1);
                // -1 stands for a missing radius, and a missing one takes the other's value: ry =
                // 4 alone gives 4 and 4. With neither, both become 0 and the corners are square.
                // Radii are limited to half the side.
                if (rx < 0) rx = std::max(0.0f, ry);
                if (ry < 0) ry = rx;
                if (w > 0 && h > 0) {
                    if (rx > 0 || ry > 0)
                        path.addRoundedRect(QRectF(x, y, w, h), std::min(rx, w / 2), std::min(ry, h / 2));
                    else path.addRect(QRectF(x, y, w, h));
                    made = simple = true;
                }
            } else if (name == "circle" || name == "ellipse") {
                const float cx = length("cx", 0), cy = length("cy", 0);
                float rx, ry;
                if (name == "circle") rx = ry = length("r", 0);
                else {
                    rx = length("rx", 0);
                    ry = length("ry", 0);
                }
                if (rx > 0 && ry > 0) {
                    path.addEllipse(QPointF(cx, cy), rx, ry);
                    made = simple = true;
                }
            } else if (name == "line") {
                path.moveTo(length("x1", 0), length("y1", 0));
                path.lineTo(length("x2", 0), length("y2", 0));
                // A line has no interior, so only its stroke is drawn.
                style.Fill = "none";
                made = true;
            } else if (name == "polygon" || name == "polyline") {
                const std::vector<float> n = ParseSvgNumberList(tag.Attr("points"));
                if (n.size() >= 4) {
                    QPolygonF polygon;
                    // An odd trailing coordinate is dropped.
                    for (size_t k = 0; k + 1 < n.size(); k += 2) polygon << QPointF(n[k], n[k + 1]);
                    path.addPolygon(polygon);
                    // Closing matters for the stroke: a polygon gets its last side and a join
                    // there, while a polyline keeps two open ends.
                    if (name == "polygon") path.closeSubpath();
                    made = true;
                }
            }
            if (made) Emit(path, style, simple);
            // Done after Emit because the style is moved away here. A self-closing element has no
            // closing tag that would pop it again.
            if (!tag.selfClosing) stack.push_back(std::move(style));
        }
    }

    // Adds the fill first and the stroke second, so that the stroke lies on top.
    void Emit(QPainterPath path, const SvgStyle& style, bool simple) {
        if (path.isEmpty() || style.Hidden) return;
        uint32_t colour = 0;
        // Opacity only decides whether the shape is drawn at all; it is not worked into the
        // colour. A product of 0.1 x 0.1 = 0.01 is dropped.
        if (style.Opacity * style.FillOpacity > 0.02f && ParseSvgColour(style.Fill, sheet_, colour)) {
            QPainterPath fill = path;
            fill.setFillRule(style.EvenOdd ? Qt::OddEvenFill : Qt::WindingFill);
            // The cheap conditions come first, so the pairwise edge test runs only for non-zero
            // fills that are not known to be simple.
            Add(style.Matrix.map(fill), colour, !style.EvenOdd && !simple && !SimpleContour(path));
        }
        if (style.StrokeWidth > 0 && style.Opacity * style.StrokeOpacity > 0.02f && ParseSvgColour(style.Stroke, sheet_, colour)) {
            QPainterPathStroker stroker;
            stroker.setWidth(style.StrokeWidth);
            stroker.setCapStyle(style.Cap == SvgCap::Round ? Qt::RoundCap : style.Cap == SvgCap::Square ? Qt::SquareCap : Qt::FlatCap);
            stroker.setJoinStyle(style.Join == SvgJoin::Round ? Qt::RoundJoin
                                 : style.Join == SvgJoin::Bevel ? Qt::BevelJoin
                                                                : Qt::SvgMiterJoin);
            stroker.setMiterLimit(style.Miter);
            // The stroke is outlined before the element's matrix is applied, so its width is
            // transformed too: width 2 under a scale of 3 becomes 6. Such outlines can overlap
            // themselves at joins and bends, hence the union.
            QPainterPath outline = stroker.createStroke(path);
            outline.setFillRule(Qt::WindingFill);
            Add(style.Matrix.map(outline), colour, true);
        }
    }

    void Add(QPainterPath path, uint32_t colour, bool needsUnion) {
        if (path.isEmpty()) return;
        shapes_.push_back({std::move(path), colour, needsUnion});
    }

    // The view box comes from the document, else from its width and height, else from the bounds
    // of all shapes rounded outward to whole units. False means that nothing can be drawn or that
    // the size is not usable.
    bool Finish(int openSize, GenericSvgDrawing& out) {
        if (shapes_.empty()) return false;
        QRectF vb;
        if (hasViewBox_) {
            vb = viewBox_;
        } else if (width_ > 0 && height_ > 0) {
            vb = QRectF(0, 0, width_, height_);
        } else {
            QRectF bounds;
            for (const SvgShape& s : shapes_) bounds = bounds.isNull() ? s.path.boundingRect() : bounds.united(s.path.boundingRect());
            const double l = std::floor(bounds.left()), t = std::floor(bounds.top());
            vb = QRectF(l, t, std::ceil(bounds.right()) - l, std::ceil(bounds.bottom()) - t);
        }
        if (width_ <= 0 || height_ <= 0) {
            width_ = static_cast<float>(vb.width());
            height_ = static_cast<float>(vb.height());
        }
        // Written as a negated test so that NaN is refused as well; infinite sizes are caught by
        // the next one.
        if (!(vb.width() > 0 && vb.height() > 0 && width_ > 0 && height_ > 0)) return false;
        if (!std::isfinite(vb.width()) || !std::isfinite(vb.height()) || !std::isfinite(width_) || !std::isfinite(height_))
            return false;
        // The smaller ratio keeps the proportions, and the spare room is split evenly. A 100 x 50
        // view box in a 200 x 200 picture gets fit 2 and is moved down by (200 - 100) / 2 = 50.
        const double fit = std::min(width_ / vb.width(), height_ / vb.height());
        const float side = std::max(width_, height_);
        float s = SvgOpenScale(true, side, openSize);
        if (side * s > kGenericSvgMaxSide) s = kGenericSvgMaxSide / side;
        // The factors apply from left to right: view box corner to the origin, then scaling, then
        // centring. The centring offset is therefore already multiplied by s.
        const QTransform m = QTransform::fromTranslate(-vb.left(), -vb.top()) * QTransform::fromScale(fit * s, fit * s) *
                             QTransform::fromTranslate((width_ - vb.width() * fit) / 2 * s, (height_ - vb.height() * fit) / 2 * s);
        // Shapes are converted independently (the union is the costly part), in order.
        std::vector<VectorRegion> converted(shapes_.size());
        // Each call touches only its own shape and its own slot in converted, so no locking is
        // needed and the drawing order survives whatever order the calls finish in.
        ParallelFor(0, static_cast<int>(shapes_.size()), [&](int i) {
            SvgShape& shape = shapes_[static_cast<size_t>(i)];
            QPainterPath p = m.map(shape.path);
            // The union with itself turns overlaps and the non-zero rule into outlines
            // the even-odd drawing fills the same way (it flattens curves, so only where
            // the fill would differ).
            if (shape.needsUnion) {
                QPainterPath united = p.simplified();
                // An empty union would lose the shape, so the path is then used as it is.
                if (!united.isEmpty()) p = std::move(united);
            }
            converted[static_cast<size_t>(i)] = SvgPathToRegion(p, shape.colour);
            // Frees each path as soon as it is converted, which also means that Finish cannot be
            // run a second time.
            shape.path = QPainterPath();
        });
        std::vector<VectorRegion> regions;
        regions.reserve(converted.size());
        for (VectorRegion& r : converted)
            if (!r.Loops.empty()) regions.push_back(std::move(r));
        if (regions.empty()) return false;
        out.regions = std::move(regions);
        // The 0.01 absorbs float rounding: 100.00001 gives 100 pixels instead of 101.
        out.width = static_cast<int>(std::ceil(width_ * s - 0.01f));
        out.height = static_cast<int>(std::ceil(height_ * s - 0.01f));
        return out.width > 0 && out.height > 0;
    }

private:
    std::string_view text_;
    SvgSheet sheet_;
    std::vector<SvgShape> shapes_;
    bool svgSeen_ = false;
    // Zero means not given; Finish then takes both from the view box.
    float width_ = 0, height_ = 0;
    bool hasViewBox_ = false;
    QRectF viewBox_;
};

} // namespace

// A positive openSize becomes the length of the longest side, shrinking or enlarging. A negative
// one only enlarges, up to 1024, and only if allowed: 256 gives 4, 2048 gives 1. Zero keeps the
// size, as does a longest side that is not positive or is NaN.
float SvgOpenScale(bool allowUpscale, float longestSide, int openSize) {
    if (!(longestSide > 0)) return 1;
    if (openSize > 0) return static_cast<float>(openSize) / longestSide;
    if (openSize < 0 && allowUpscale) return std::max(1.0f, 1024.0f / longestSide);
    return 1;
}

VectorRegion SvgPathToRegion(const QPainterPath& path, uint32_t colour) {
    SvgLoopBuilder builder;
    auto at = [&](int i) {
        const QPainterPath::Element& e = path.elementAt(i);
        return VecPoint{static_cast<float>(e.x), static_cast<float>(e.y)};
    };
    const int n = path.elementCount();
    for (int i = 0; i < n; ++i) {
        const QPainterPath::Element& e = path.elementAt(i);
        switch (e.type) {
            case QPainterPath::MoveToElement: builder.MoveTo(at(i)); break;
            case QPainterPath::LineToElement: builder.LineTo(at(i)); break;
            case QPainterPath::CurveToElement:
                // Qt stores a cubic as three elements in a row: first control point, second
                // control point, end point. All three are read here and the index moves past the
                // two data elements; an incomplete curve at the end is left out.
                if (i + 2 < n) {
                    builder.CurveTo(at(i), at(i + 1), at(i + 2));
                    i += 2;
                }
                break;
            case QPainterPath::CurveToDataElement: break;
        }
    }
    VectorRegion r;
    r.Color = colour;
    r.Loops = SharedArray<VectorLoop>(builder.Finish());
    const QRectF b = path.boundingRect();
    // This is the area of the bounding box, not of the filled outline: 10.4 x 10 gives 104.
    const double area = std::nearbyint(b.width() * b.height());
    // Converting a double beyond the range of int64_t is undefined, so values from 9.0e18 up and
    // non-finite ones become 0.
    r.Area = std::isfinite(area) && area < 9.0e18 ? static_cast<int64_t>(area) : 0;
    return r;
}

bool ParseGenericSvg(const QByteArray& svg, int openSize, GenericSvgDrawing& out) {
    // Clears whatever an earlier call left in out, so a failed read cannot pass on old regions.
    out = GenericSvgDrawing{};
    GenericReader reader(svg);
    reader.CollectDefs();
    reader.ParseShapes();
    return reader.Finish(openSize, out);
}

} // namespace tq
