/*
 * Writes a vector result as SVG text and saves it to a file. SvgTextWriter first works out which
 * regions and patches later patches hide, then appends the backdrop, base regions, outlines and
 * patches in painting order, with the outlines before the fills when the mode puts them under. Its
 * members carry the options and visibility lists from one step to the next, so a writer serves for
 * one document. Gradient ids come from a counter shared by the whole process, and
 * SaveVectorStateSVG replaces the target file only once everything is written.
 */
#include "vector/svg_writer.h"

#include "gfx/exceptions.h"
#include "vector/patch_mask.h"
#include "vector/pending_vector_result.h"
#include "vector/region_path.h"

#include <QSaveFile>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

namespace tq {

namespace {

// Counts on from one document to the next, so ids stay distinct even when several documents share
// a page, and the same state written twice gets different ids. Atomic, so that writers on
// different threads do not draw the same number.
std::atomic<int> g_gradientCounter{0};

void AppendInt(std::string& out, long long value) {
    char buffer[24];
    // A 64-bit value needs at most 20 characters with its sign, so the buffer cannot overflow.
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, r.ptr);
}

void AppendNumber(std::string& out, float value) {
    // SVG numbers have no form for infinity or NaN, and the digit work below needs real digits.
    if (!std::isfinite(value)) {
        out += '0';
        return;
    }
    // The shortest decimal text that reads back as this float ("0.005" for 0.005f,
    // not its binary 0.00499999...), rounded to hundredths on its digits, halves away
    // from zero.
    char buffer[64];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    const char* p = buffer;
    const char* end = r.ptr;
    const bool negative = p < end && *p == '-';
    if (negative) ++p;
    // Equals the end when the text has no full stop, as with "12"; the decimals are then filled
    // with zeros.
    const char* dot = std::find(p, end, '.');
    // digits: the integer digits and two decimals, as one number to round.
    char digits[64];
    // The largest float has 39 integer digits, so two decimals and a carry still fit the array.
    int n = 0;
    for (const char* q = p; q < dot; ++q) digits[n++] = *q;
    const char* frac = dot < end ? dot + 1 : end;
    for (int i = 0; i < 2; ++i) digits[n++] = frac + i < end ? frac[i] : '0';
    // The third decimal alone decides: "0.005" has the digits 000 and then a 5, which gives 001
    // and is written "0.01".
    if (frac + 2 < end && frac[2] >= '5') {
        int i = n - 1;
        while (i >= 0 && digits[i] == '9') digits[i--] = '0';
        if (i >= 0) {
            ++digits[i];
        } else {
            // All digits were nines, so the number grows by one place: "9.996" goes from 999 to
            // 1000 and is written "10".
            std::memmove(digits + 1, digits, static_cast<size_t>(n));
            digits[0] = '1';
            ++n;
        }
    }
    // Tested after rounding, so that -0.001 is written "0" and not "-0".
    bool zero = true;
    for (int i = 0; i < n; ++i)
        if (digits[i] != '0') zero = false;
    if (zero) {
        out += '0';
        return;
    }
    if (negative) out += '-';
    const int intDigits = n - 2;
    int first = 0;
    while (first < intDigits - 1 && digits[first] == '0') ++first;
    if (intDigits == 0) out += '0';
    else out.append(digits + first, static_cast<size_t>(intDigits - first));
    // Trailing zeros are left out: 12.50 is written "12.5" and 12.00 "12", while 12.05 keeps both
    // decimals.
    if (digits[n - 1] != '0') {
        out += '.';
        out += digits[n - 2];
        out += digits[n - 1];
    } else if (digits[n - 2] != '0') {
        out += '.';
        out += digits[n - 2];
    }
}

// Leaves out the alpha byte; opacity goes into attributes of its own.
void AppendColour(std::string& out, uint32_t argb) {
    static const char digits[] = "0123456789ABCDEF";
    out += '#';
    for (int shift : {16, 8, 0}) {
        const unsigned byte = (argb >> shift) & 0xFFu;
        out += digits[byte >> 4];
        out += digits[byte & 15];
    }
}

// One attribute: space, name, equals sign, the value in double quotes.
void Attr(std::string& out, const char* name, const std::string& value) {
    // The value goes in as it stands, so it must hold no double quote, ampersand or less-than
    // sign.
    out += ' ';
    out += name;
    out += "=\"";
    out += value;
    out += '"';
}
void AttrInt(std::string& out, const char* name, long long value) {
    out += ' ';
    out += name;
    out += "=\"";
    AppendInt(out, value);
    out += '"';
}
void AttrNumber(std::string& out, const char* name, float value) {
    out += ' ';
    out += name;
    out += "=\"";
    AppendNumber(out, value);
    out += '"';
}
void AttrColour(std::string& out, const char* name, uint32_t argb) {
    out += ' ';
    out += name;
    out += "=\"";
    AppendColour(out, argb);
    out += '"';
}

void AppendPathData(std::string& out, const VectorRegion& region) {
    // All loops of a region share one path, so under the root's even-odd rule a loop inside
    // another cuts a hole. The command letters also separate the numbers, which is why no space
    // stands before them.
    for (const VectorLoop& loop : region.Loops) {
        out += 'M';
        AppendNumber(out, loop.Start.X);
        out += ' ';
        AppendNumber(out, loop.Start.Y);
        for (const VectorSegment& s : loop.Segments) {
            if (s.IsCurve) {
                out += 'C';
                AppendNumber(out, s.C1.X);
                out += ' ';
                AppendNumber(out, s.C1.Y);
                out += ' ';
                AppendNumber(out, s.C2.X);
                out += ' ';
                AppendNumber(out, s.C2.Y);
                out += ' ';
            } else {
                out += 'L';
            }
            AppendNumber(out, s.P.X);
            out += ' ';
            AppendNumber(out, s.P.Y);
        }
        out += 'Z';
    }
}

class SvgTextWriter {
public:
    // Keeps references to the state and its mode, so the state must outlive the writer.
    SvgTextWriter(const VectorResultState& state, bool antiAlias) : s_(state), mode_(state.VectMode), antiAlias_(antiAlias) {}

    std::string Write() {
        out_.reserve(1048576);
        withOverlay_ = mode_.Overlay && !mode_.PathsOnly;
        underGroup_ = withOverlay_ && mode_.OverlayUnder;
        // Must be set before the first Region call, which compares its own width with this text.
        rootStroke_ = FormatSvgNumber(mode_.PathsOnly ? mode_.PathWidth : s_.VectStroke);
        passes_ = mode_.OverlayPasses > 0 ? mode_.OverlayPasses : 1;

        out_ += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- ";
        out_ += kVectorSvgMarker;
        out_ += " -->\n<svg";
        Attr(out_, "xmlns", "http://www.w3.org/2000/svg");
        AttrInt(out_, "width", s_.VectWidth);
        AttrInt(out_, "height", s_.VectHeight);
        out_ += " viewBox=\"0 0 ";
        AppendInt(out_, s_.VectWidth);
        out_ += ' ';
        AppendInt(out_, s_.VectHeight);
        out_ += '"';
        Attr(out_, "fill-rule", "evenodd");
        Attr(out_, "stroke-width", rootStroke_);
        // Keeps the multiply blend of the fills group within this picture, so it does not mix with
        // what lies behind the SVG on a page.
        if (underGroup_) Attr(out_, "style", "isolation:isolate");
        if (!antiAlias_) Attr(out_, "shape-rendering", "crispEdges");
        if (!antiAlias_ && !s_.VectPatches.empty()) Attr(out_, "image-rendering", "pixelated");
        out_ += ">\n";
        // With the outlines underneath, the backdrop has to wait for the fills group; drawn here
        // it would lie below the outlines and miss the group's opacity and blending.
        if (!underGroup_) Backdrop();

        // Has to run before any region is written, as it fills the visibility lists the loops
        // below read.
        MarkCovered();

        if (underGroup_) {
            OutlinesGroup(false);
            out_ += "<g";
            Attr(out_, "id", "fills");
            // An opacity this near to 1 counts as full and is left out.
            if (mode_.OverlayOpacity < 0.999f) AttrNumber(out_, "opacity", mode_.OverlayOpacity);
            if (mode_.OverlayMultiply) Attr(out_, "style", "mix-blend-mode:multiply");
            out_ += ">\n";
            Backdrop();
        }
        for (int i = 0; i < s_.VectRegions.size(); ++i)
            if (baseVisible_.empty() || baseVisible_[static_cast<size_t>(i)]) Region(s_.VectRegions[i], s_.VectStroke);
        if (underGroup_) out_ += "</g>\n";
        else if (withOverlay_) OutlinesGroup(true);

        for (size_t k = 0; k < live_.size(); ++k) {
            if (skip_[k]) continue;
            // k indexes the lists built by MarkCovered and p the patches of the state; the two
            // differ once a patch has been left out.
            const int p = live_[k];
            const VectorPatch& patch = s_.VectPatches[p];
            // The regions and mask of a patch are in its own coordinates, and this group moves
            // them into place.
            out_ += "<g transform=\"translate(";
            AppendInt(out_, patch.OffsetX);
            out_ += ' ';
            AppendInt(out_, patch.OffsetY);
            out_ += ")\">\n<mask id=\"vpm";
            AppendInt(out_, p);
            out_ += '"';
            Attr(out_, "maskUnits", "userSpaceOnUse");
            Attr(out_, "x", "0");
            Attr(out_, "y", "0");
            AttrInt(out_, "width", patch.Width);
            AttrInt(out_, "height", patch.Height);
            out_ += "><image";
            Attr(out_, "x", "0");
            Attr(out_, "y", "0");
            AttrInt(out_, "width", patch.Width);
            AttrInt(out_, "height", patch.Height);
            out_ += " href=\"data:image/png;base64,";
            out_.append(patch.MaskPngB64.constData(), static_cast<size_t>(patch.MaskPngB64.size()));
            // The mask is used inside the moved group, so its user space is that of the patch and
            // it starts at 0, 0.
            out_ += "\"/></mask>\n<g mask=\"url(#vpm";
            AppendInt(out_, p);
            out_ += ")\"";
            if (patch.Opacity < 0.999f) AttrNumber(out_, "opacity", patch.Opacity);
            out_ += ">\n";
            if (patch.Backdrop != 0 && !mode_.PathsOnly) {
                out_ += "<rect";
                AttrInt(out_, "width", patch.Width);
                AttrInt(out_, "height", patch.Height);
                AttrColour(out_, "fill", patch.Backdrop);
                out_ += "/>\n";
            }
            const std::vector<bool>& visible = patchVisible_[k];
            for (int j = 0; j < patch.Regions.size(); ++j)
                if (visible[static_cast<size_t>(j)]) Region(patch.Regions[j], patch.Stroke);
            out_ += "</g></g>\n";
        }
        out_ += "</svg>\n";
        return std::move(out_);
    }

private:
    void Backdrop() {
        // A colour of 0 means no backdrop.
        if (s_.VectBackdrop == 0 || mode_.PathsOnly) return;
        out_ += "<rect";
        AttrInt(out_, "width", s_.VectWidth);
        AttrInt(out_, "height", s_.VectHeight);
        AttrColour(out_, "fill", s_.VectBackdrop);
        out_ += "/>\n";
    }

    // Later patches hide what lies wholly under their opaque parts.
    void MarkCovered() {
        // A patch stamped later than the top stamp is not part of the picture, so it is neither
        // drawn nor allowed to hide anything.
        for (int i = 0; i < s_.VectPatches.size(); ++i)
            if (s_.VectPatches[i].Stamp <= s_.VectTopStamp) live_.push_back(i);
        patchVisible_.resize(live_.size());
        skip_.assign(live_.size(), false);
        for (size_t k = 0; k < live_.size(); ++k)
            patchVisible_[k].assign(static_cast<size_t>(s_.VectPatches[live_[k]].Regions.size()), true);
        if (live_.empty()) return;
        const int W = s_.VectWidth, H = s_.VectHeight;
        const bool mapOk = W > 0 && H > 0;
        std::vector<uint8_t> cover;
        bool anyCover = false;
        // Goes from the topmost patch down, so when a patch is tested the cover holds only what
        // lies above it.
        for (size_t k = live_.size(); k-- > 0;) {
            const VectorPatch& P = s_.VectPatches[live_[k]];
            int visibleCount = 0;
            for (int j = 0; j < P.Regions.size(); ++j) {
                const bool visible =
                    !anyCover || !RegionFullyCovered(cover, W, H, P.Regions[j], P.OffsetX, P.OffsetY, P.Stroke);
                patchVisible_[k][static_cast<size_t>(j)] = visible;
                if (visible) ++visibleCount;
            }
            // A patch without visible regions can still show its backdrop, so it is skipped only
            // if it has none or its whole rectangle is covered.
            skip_[k] = visibleCount == 0 &&
                       (P.Backdrop == 0 || (anyCover && CoverRectFull(cover, W, H, P.OffsetX, P.OffsetY, P.Width, P.Height)));
            // The backdrop fills the patch's whole rectangle, so wherever the mask is full nothing
            // below shows through. Without a backdrop, or with opacity under the limit, that does
            // not hold and the patch hides nothing.
            if (P.Opacity >= 0.996f && P.Backdrop != 0 && !mode_.PathsOnly && mapOk) {
                const std::vector<uint8_t> mask = DecodePatchMask(P.MaskPngB64, P.Width, P.Height);
                // A mask that cannot be decoded hides nothing: that may write more than needed but
                // loses no region.
                if (mask.empty()) continue;
                if (cover.empty()) cover.assign(static_cast<size_t>(W) * static_cast<size_t>(H), 0);
                for (int y = 0; y < P.Height; ++y) {
                    const int py = P.OffsetY + y;
                    // A patch may reach past the edges of the picture; those rows, and the columns
                    // tested below, have no place in the cover.
                    if (py < 0 || py >= H) continue;
                    const uint8_t* row = mask.data() + static_cast<size_t>(y) * static_cast<size_t>(P.Width);
                    uint8_t* dst = cover.data() + static_cast<size_t>(py) * static_cast<size_t>(W);
                    for (int x = 0; x < P.Width; ++x) {
                        const int px = P.OffsetX + x;
                        // A partly transparent mask pixel lets the layers below through, so only
                        // the full value counts.
                        if (row[x] == 255 && px >= 0 && px < W) {
                            dst[px] = 255;
                            anyCover = true;
                        }
                    }
                }
            }
        }
        // Without any cover the list stays empty, which the loops over the base regions read as
        // all visible.
        if (anyCover) {
            baseVisible_.resize(static_cast<size_t>(s_.VectRegions.size()));
            for (int i = 0; i < s_.VectRegions.size(); ++i)
                baseVisible_[static_cast<size_t>(i)] = !RegionFullyCovered(cover, W, H, s_.VectRegions[i], 0, 0, s_.VectStroke);
        }
    }

    void Region(const VectorRegion& r, float stroke) {
        // In paths-only mode each region has the root's width, so the attribute is not repeated on
        // its path.
        const std::string width = mode_.PathsOnly ? rootStroke_ : FormatSvgNumber(stroke);
        if (mode_.PathsOnly) {
            out_ += "<path";
            Attr(out_, "fill", "none");
            // A path colour of 0 means each path takes the colour of its region.
            AttrColour(out_, "stroke", mode_.PathColor != 0 ? mode_.PathColor : r.Color);
        } else if (r.Color2 != 0) {
            // Held in a local because the id is written twice, and the shared counter may move on
            // in between.
            const int n = ++g_gradientCounter;
            out_ += "<linearGradient id=\"g";
            AppendInt(out_, n);
            out_ += '"';
            Attr(out_, "gradientUnits", "userSpaceOnUse");
            AttrNumber(out_, "x1", r.GradFrom.X);
            AttrNumber(out_, "y1", r.GradFrom.Y);
            AttrNumber(out_, "x2", r.GradTo.X);
            AttrNumber(out_, "y2", r.GradTo.Y);
            out_ += "><stop offset=\"0\"";
            AttrColour(out_, "stop-color", r.Color);
            out_ += "/><stop offset=\"1\"";
            AttrColour(out_, "stop-color", r.Color2);
            out_ += "/></linearGradient>\n<path fill=\"url(#g";
            AppendInt(out_, n);
            out_ += ")\" stroke=\"none\"";
        } else {
            out_ += "<path";
            AttrColour(out_, "fill", r.Color);
            // A stroke is centred on the outline, so one in the fill colour widens the shape by
            // half its width on each side.
            AttrColour(out_, "stroke", r.Color);
        }
        // Compares the rounded text, so 0.501 and 0.5 count as equal and the width is inherited
        // from the root.
        if (width != rootStroke_) Attr(out_, "stroke-width", width);
        out_ += " d=\"";
        AppendPathData(out_, r);
        out_ += "\"/>\n";
    }

    // With data attributes the group lies on top: each path gets a solid colour with the overlay
    // already mixed in, and the settings behind it are kept in the attributes. Without them the
    // group lies under the fills and takes plain colours, as the fills group does the blending.
    void OutlinesGroup(bool dataAttributes) {
        const bool hasOwn = !mode_.OverlayRegions.empty();
        out_ += "<g";
        Attr(out_, "fill", "none");
        AttrNumber(out_, "stroke-width", mode_.OverlayWidth);
        if (hasOwn) Attr(out_, "id", "outlines");
        if (dataAttributes) {
            AttrInt(out_, "data-tq-passes", passes_);
            AttrNumber(out_, "data-tq-opacity", mode_.OverlayOpacity);
            if (mode_.OverlayMultiply) Attr(out_, "data-tq-multiply", "1");
            if (mode_.OverlayColor != 0) AttrColour(out_, "data-tq-stroke", mode_.OverlayColor);
        } else if (mode_.OverlayColor != 0) {
            AttrColour(out_, "stroke", mode_.OverlayColor);
        }
        out_ += ">\n";
        auto outline = [&](const VectorRegion& r) {
            out_ += "<path";
            if (dataAttributes) {
                AttrColour(out_, "stroke", ComposeOutlineColour(mode_, r.Color));
                if (hasOwn) AttrColour(out_, "data-c", r.Color);
            } else if (mode_.OverlayColor == 0) {
                // If the mode has an outline colour, the group carries it and the paths inherit
                // it.
                AttrColour(out_, "stroke", r.Color);
            }
            out_ += " d=\"";
            AppendPathData(out_, r);
            out_ += "\"/>\n";
        };
        if (hasOwn) {
            for (const VectorRegion& r : mode_.OverlayRegions) outline(r);
        } else {
            // Outlines taken from the base regions leave out the hidden ones, just as the fills
            // do; the mode's own outline regions are written without that test.
            for (int i = 0; i < s_.VectRegions.size(); ++i)
                if (baseVisible_.empty() || baseVisible_[static_cast<size_t>(i)]) outline(s_.VectRegions[i]);
        }
        out_ += "</g>\n";
    }

    const VectorResultState& s_;
    const VectorDrawMode& mode_;
    const bool antiAlias_;
    std::string out_;
    std::string rootStroke_;
    bool withOverlay_ = false, underGroup_ = false;
    int passes_ = 1;
    // Indices into VectPatches in painting order. skip_ and patchVisible_ have one entry for each
    // entry here, at the same position.
    std::vector<int> live_;
    std::vector<bool> skip_;
    std::vector<std::vector<bool>> patchVisible_;
    std::vector<bool> baseVisible_;  // empty: every base region is visible
};

} // namespace

std::string FormatSvgNumber(float value) {
    std::string s;
    AppendNumber(s, value);
    return s;
}

std::string FormatSvgColour(uint32_t argb) {
    std::string s;
    AppendColour(s, argb);
    return s;
}

uint32_t ComposeOutlineColour(const VectorDrawMode& mode, uint32_t under) {
    // Without an outline colour the region's own colour is laid over itself: plain mixing leaves
    // it as it was, up to rounding, while multiply darkens it.
    const uint32_t base = mode.OverlayColor != 0 ? mode.OverlayColor : under;
    const float f = mode.OverlayOpacity;
    const int passes = mode.OverlayPasses > 0 ? mode.OverlayPasses : 1;
    uint32_t result = 0xFF000000u;
    for (int shift : {16, 8, 0}) {
        float c = static_cast<float>((under >> shift) & 0xFFu) / 255.0f;
        const float sc = static_cast<float>((base >> shift) & 0xFFu) / 255.0f;
        for (int i = 0; i < passes; ++i) {
            // Each pass works on the result of the one before. Black at opacity 0.5 over white
            // gives 0.5 after one pass and 0.25 after two, in either mode.
            if (mode.OverlayMultiply) c = c * ((1.0f - f) + f * sc);
            else c = f * sc + (1.0f - f) * c;
        }
        // Nearest, ties to even (the default rounding mode).
        const float v = std::nearbyint(c * 255.0f);
        // Clamped before the cast, since an opacity outside 0 to 1 can push the value out of
        // range, and converting a negative float to unsigned is undefined.
        const uint32_t byte = static_cast<uint32_t>(std::clamp(v, 0.0f, 255.0f));
        result |= byte << shift;
    }
    return result;
}

std::string VectorResultSvgText(const VectorResultState& state, bool antiAlias) {
    return SvgTextWriter(state, antiAlias).Write();
}

// The number of gradients numbered so far in the whole process, not in one document.
int SvgGradientCount() { return g_gradientCounter.load(); }

void SaveVectorResultSVG(PendingVectorResult& result, const QString& fileName, bool antiAlias, const SvgFileWriter& writer) {
    SaveVectorStateSVG(result.State(), fileName, antiAlias, writer);
}

void SaveVectorStateSVG(const VectorResultState& state, const QString& fileName, bool antiAlias,
                        const SvgFileWriter& writer) {
    // The whole text is built before the file is opened, so an exception while building it leaves
    // the disk untouched.
    const std::string text = VectorResultSvgText(state, antiAlias);
    // The array only points at the text and copies nothing, so the text must outlive it, and a
    // custom writer must not keep the array past its call.
    const QByteArray bytes = QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size()));
    // QSaveFile writes to a temporary file and replaces the target on commit, so a failed save
    // leaves an existing file as it was.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) throw Exception(fileName.toStdString());
    bool written = false;
    if (writer) {
        written = writer(file, bytes);
    } else {
        // A short write counts as a failure.
        written = file.write(bytes) == bytes.size();
    }
    if (!written) {
        file.cancelWriting();
        throw Exception(fileName.toStdString());
    }
    // Errors can still surface here, when the last data is flushed and the file is renamed, so the
    // result has to be checked.
    if (!file.commit()) throw Exception(fileName.toStdString());
}

} // namespace tq
