/*
 * Loads SVG documents from text, from files and asynchronously, and checks both the returned
 * picture and what the load leaves in the PendingVectorResult. A document takes one of three ways:
 * one with the program's own marker comes back with its regions, backdrop and overlay, another
 * drawable one becomes plain-coloured regions, and one with nothing but text is rendered as a
 * raster picture that leaves the pending result alone. After a vector load the result's owner is
 * the returned picture, which ties the two together. Asynchronous answers arrive through the event
 * loop, so the tests must keep it running until the callback comes.
 */
#include "workspace/svg_loading.h"

#include "gfx/exceptions.h"
#include "vector/pending_vector_result.h"
#include "vector/svg_writer.h"
#include "vector/vector_rendering.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace tq {
namespace {

// Three segments name the corners after Start; the side back to Start has no segment of its own.
VectorLoop Square(float x, float y, float side) {
    VectorLoop loop;
    loop.Start = {x, y};
    std::vector<VectorSegment> segments(3);
    segments[0].P = {x + side, y};
    segments[1].P = {x + side, y + side};
    segments[2].P = {x, y + side};
    loop.Segments = SharedArray<VectorSegment>(std::move(segments));
    return loop;
}

VectorRegion SquareRegion(uint32_t colour, float x, float y, float side) {
    VectorRegion r;
    r.Color = colour;
    r.Loops = SharedArray<VectorLoop>({Square(x, y, side)});
    return r;
}

// An own file: a backdrop, a solid square, a gradient square and an overlay.
QByteArray OwnFile() {
    // Serves only to be written out as text; the tests load that text into results of their own.
    PendingVectorResult source;
    VectorRegion gradient = SquareRegion(0xFF0000FF, 20, 20, 10);
    gradient.Color2 = 0xFFFFFF00;
    gradient.GradFrom = {20, 20};
    gradient.GradTo = {30, 30};
    VectorDrawMode mode;
    mode.Overlay = true;
    mode.OverlayColor = 0xFF000000;
    mode.OverlayOpacity = 0.5f;
    // The size of 40 by 32 and the white backdrop given here are what the tests expect back after
    // loading.
    source.StoreVectorResult(RegionList({SquareRegion(0xFFFF0000, 2, 2, 10), gradient}), {}, 40, 32, 0xFFFFFFFF, 1, mode, false);
    return QByteArray::fromStdString(VectorResultSvgText(source.State(), true));
}

// Makes an asynchronous load look synchronous. A null return can mean a failed load or no answer
// within the time limit; the latter is also recorded as a test failure.
SharedPicture WaitForAsync(PendingVectorResult& result, const QString& file, int openSize, PictureDecodeFailure* why = nullptr) {
    // The optional tells a callback that has not come yet from one that came with a null picture.
    std::optional<SharedPicture> got;
    LoadSVGImageAsync(result, file, openSize, nullptr, [&](const SharedPicture& p, PictureDecodeFailure f) {
        EXPECT_FALSE(got.has_value()) << "called twice";
        got = p;
        if (why) *why = f;
    });
    // The answer is delivered by this thread's event loop, so it has to be run while waiting. The
    // limit of 30 seconds keeps a lost callback from hanging the test run.
    QElapsedTimer t;
    t.start();
    while (!got && t.elapsed() < 30000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(got.has_value());
    return got.value_or(nullptr);
}

// The file is closed when f goes out of scope, so the bytes are written out before a loader opens
// the returned path.
QString WriteFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

TEST(SvgLoading, TextDecoding) {
    const QByteArray plain = "<svg>\xC3\xA9</svg>";
    EXPECT_EQ(SvgTextFromBytes(plain), plain);
    // The UTF-8 byte order mark is removed, not passed on to the parser.
    EXPECT_EQ(SvgTextFromBytes("\xEF\xBB\xBF<svg/>"), QByteArray("<svg/>"));
    // Both start with their byte order mark. The loop then writes each ASCII character as two
    // bytes, the zero byte second for little endian and first for big endian.
    QByteArray le("\xFF\xFE", 2), be("\xFE\xFF", 2);
    for (char c : QByteArray("<svg/>")) {
        le.append(c).append('\0');
        be.append('\0').append(c);
    }
    EXPECT_EQ(SvgTextFromBytes(le), QByteArray("<svg/>"));
    EXPECT_EQ(SvgTextFromBytes(be), QByteArray("<svg/>"));
    // Not UTF-8: read as Latin-1.
    EXPECT_EQ(SvgTextFromBytes("<svg>\xE9</svg>"), QByteArray("<svg>\xC3\xA9</svg>"));
}

// The same text is loaded twice, with and without the marker. Only the marker decides between the
// exact reading and the general one, as the second document is otherwise identical.
TEST(SvgLoading, OwnFileOpensAsTheExactResult) {
    PendingVectorResult result;
    const QByteArray text = OwnFile();
    const SharedPicture image = LoadSVGText(result, text, false, -1);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(40, 32));  // own files keep their size in the automatic setting
    const VectorResultState s = result.State();
    EXPECT_EQ(s.VectOwnerImage, image);
    ASSERT_EQ(s.VectRegions.size(), 2);
    EXPECT_EQ(s.VectRegions[1].Color2, 0xFFFFFF00u);
    EXPECT_TRUE(s.VectMode.Overlay);
    EXPECT_EQ(s.VectBackdrop, 0xFFFFFFFFu);

    // Without the marker: the general reader (solid colours, the gradient's first stop,
    // no backdrop, no overlay), enlarged to 1024.
    QByteArray unmarked = text;
    unmarked.replace(kVectorSvgMarker, "Made elsewhere");
    PendingVectorResult general;
    const SharedPicture other = LoadSVGText(general, unmarked, false, -1);
    ASSERT_TRUE(other);
    // The longer side becomes 1024 and the other follows: 32 * 1024 / 40 = 819.2, rounded up to
    // 820.
    EXPECT_EQ(other->size(), QSize(1024, 820));
    const VectorResultState g = general.State();
    EXPECT_EQ(g.VectOwnerImage, other);
    EXPECT_FALSE(g.VectMode.Overlay);
    EXPECT_TRUE(g.VectPatches.empty());
    EXPECT_EQ(g.VectBackdrop, 0u);
    // Backdrop rect, two fills with their seam strokes (stroke-width 1 on the root),
    // the outlines: every element a region, in order.
    ASSERT_GE(g.VectRegions.size(), 3);
    EXPECT_EQ(g.VectRegions[0].Color, 0xFFFFFFFFu);
    EXPECT_EQ(g.VectRegions[1].Color, 0xFFFF0000u);
    for (const VectorRegion& r : g.VectRegions) EXPECT_EQ(r.Color2, 0u);
    // Searched for in all regions, because the strokes stored as regions of their own shift the
    // gradient square's index.
    bool firstStop = false;
    for (const VectorRegion& r : g.VectRegions) firstStop |= r.Color == 0xFF0000FFu;
    EXPECT_TRUE(firstStop);
}

// An open size of 80 doubles the 40 by 32 document, and the stored regions are scaled with it: the
// first square's start moves from (2, 2) to (4, 4). A size of 0 keeps the document's own.
TEST(SvgLoading, OwnFileOpenSize) {
    PendingVectorResult result;
    const SharedPicture image = LoadSVGText(result, OwnFile(), false, 80);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(80, 64));
    EXPECT_EQ(result.State().VectWidth, 80);
    EXPECT_EQ(result.State().VectRegions[0].Loops[0].Start, (VecPoint{4, 4}));
    PendingVectorResult kept;
    EXPECT_EQ(LoadSVGText(kept, OwnFile(), false, 0)->size(), QSize(40, 32));
}

TEST(SvgLoading, UnusableDocumentsOpenAsRasterPictures) {
    PendingVectorResult result;
    // Gives the result some content first, so that a load that replaced or cleared it would change
    // the stamp.
    result.StoreVectorResult(RegionList({SquareRegion(0xFF00FF00, 0, 0, 4)}), {}, 8, 8, 0, 1, VectorDrawMode{}, true);
    const int stamp = result.StampCounter();
    const QByteArray textOnly =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"10\"><text x=\"1\" y=\"8\">Hi</text></svg>";
    const SharedPicture image = LoadSVGText(result, textOnly, false, 0);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(20, 10));
    EXPECT_EQ(result.StampCounter(), stamp);  // the pending result is untouched
    // A raster picture must not become the owner, or the regions of the earlier result would be
    // taken as belonging to it.
    EXPECT_NE(result.Owner(), image);
    // Starts as None, so the check below proves that the load has set the reason.
    PictureDecodeFailure why = PictureDecodeFailure::None;
    EXPECT_FALSE(LoadSVGText(result, "no svg at all", false, 0, &why));
    EXPECT_EQ(why, PictureDecodeFailure::Undecodable);
    EXPECT_EQ(result.StampCounter(), stamp);
}

// With -1 both the raster and the vector way enlarge the picture to 1024, which hides that they
// convert millimetres differently.
TEST(SvgLoading, TenMillimetresEndAt1024EitherWay) {
    const QByteArray doc =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10mm\" height=\"10mm\"><rect width=\"10\" height=\"10\"/></svg>";
    const SharedPicture raster = RenderSvgRaster(doc, -1);
    ASSERT_TRUE(raster);
    EXPECT_EQ(raster->size(), QSize(1024, 1024));
    PendingVectorResult result;
    const SharedPicture vector = LoadSVGText(result, doc, false, -1);
    ASSERT_TRUE(vector);
    EXPECT_EQ(vector->size(), QSize(1024, 1024));
    // With the document's own size the two differ: 90 and 96 per inch.
    EXPECT_EQ(RenderSvgRaster(doc, 0)->size(), QSize(36, 36));
    PendingVectorResult kept;
    // 10 mm are 10 / 25.4 inch, which is 35.43 pixels at 90 per inch and 37.80 at 96; rounded up
    // these are the 36 above and the 38 here.
    EXPECT_EQ(LoadSVGText(kept, doc, false, 0)->size(), QSize(38, 38));
}

// With the third argument true the same file still yields a picture, but nothing is stored: the
// stamp stays at 0. A file that cannot be read throws here, whereas undecodable text gives null
// and a reason.
TEST(SvgLoading, GalleryAddLeavesThePendingResultAlone) {
    QTemporaryDir dir;
    const QString file = WriteFile(dir, QStringLiteral("own.svg"), OwnFile());
    PendingVectorResult result;
    const SharedPicture picture = LoadSVGFileImage(result, file, true, -1);
    ASSERT_TRUE(picture);
    EXPECT_EQ(result.StampCounter(), 0);
    EXPECT_FALSE(result.HasContent());
    EXPECT_THROW(LoadSVGFileImage(result, dir.filePath(QStringLiteral("missing.svg")), false, -1), Exception);
}

// Both documents lie above the limit of 1000 pixels, the general one with 100 * 100 = 10000 and
// the own one with 40 * 32 = 1280, so both vector ways are covered. A refusal stores nothing.
TEST(SvgLoading, SizesTheMemoryCannotHoldAreRefused) {
    SetAvailableMemoryForTesting(64 * 1000);  // 1000 pixels
    const QByteArray big = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\"><rect width=\"10\" height=\"10\"/></svg>";
    PendingVectorResult result;
    PictureDecodeFailure why = PictureDecodeFailure::None;
    EXPECT_FALSE(LoadSVGText(result, big, false, 0, &why));
    EXPECT_EQ(why, PictureDecodeFailure::TooLarge);
    EXPECT_FALSE(LoadSVGText(result, OwnFile(), false, 0, &why));
    EXPECT_EQ(why, PictureDecodeFailure::TooLarge);
    EXPECT_FALSE(result.HasContent());
    // The setting outlasts this test, so it is reset for those that follow. The checks above are
    // EXPECTs, which do not return early, so this line is reached even when one fails.
    SetAvailableMemoryForTesting(-1);
}

TEST(SvgLoading, AsyncOpen) {
    QTemporaryDir dir;
    const QString own = WriteFile(dir, QStringLiteral("own.svg"), OwnFile());
    PendingVectorResult result;
    const SharedPicture image = WaitForAsync(result, own, -1);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(40, 32));
    EXPECT_EQ(result.Owner(), image);
    EXPECT_EQ(result.State().VectRegions.size(), 2);

    // A general document: parsed on the pool, stored here.
    const QString general = WriteFile(dir, QStringLiteral("g.svg"),
                                      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"50\">"
                                      "<circle cx=\"50\" cy=\"25\" r=\"20\" fill=\"teal\"/></svg>");
    const SharedPicture drawn = WaitForAsync(result, general, -1);
    ASSERT_TRUE(drawn);
    EXPECT_EQ(drawn->size(), QSize(1024, 512));
    EXPECT_EQ(result.Owner(), drawn);
    // Teal is 0, 128, 128; the top byte is the full opacity.
    EXPECT_EQ(result.State().VectRegions[0].Color, 0xFF008080u);

    // Unusable for the vector ways: a raster picture, the result unchanged.
    const int stamp = result.StampCounter();
    const QString text = WriteFile(dir, QStringLiteral("t.svg"),
                                   "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"30\" height=\"20\"><text>x</text></svg>");
    const SharedPicture raster = WaitForAsync(result, text, 0);
    ASSERT_TRUE(raster);
    EXPECT_EQ(raster->size(), QSize(30, 20));
    EXPECT_EQ(result.StampCounter(), stamp);

    // A missing file, or damaged text: nil, once.
    PictureDecodeFailure why = PictureDecodeFailure::None;
    EXPECT_FALSE(WaitForAsync(result, dir.filePath(QStringLiteral("missing.svg")), -1, &why));
    EXPECT_EQ(why, PictureDecodeFailure::Undecodable);
    const QString damaged = WriteFile(dir, QStringLiteral("d.svg"), "<svg <<< \"");
    EXPECT_FALSE(WaitForAsync(result, damaged, -1));
}

// Another store while the drawing runs: the picture is handed over without becoming
// the owner.
TEST(SvgLoading, AStoreMeanwhileKeepsItsOwner) {
    QTemporaryDir dir;
    const QString own = WriteFile(dir, QStringLiteral("own.svg"), OwnFile());
    PendingVectorResult result;
    std::optional<SharedPicture> got;
    LoadSVGImageAsync(result, own, -1, nullptr, [&](const SharedPicture& p, PictureDecodeFailure) { got = p; });
    // The store of the load comes first (queued), then this one before the drawing lands.
    QElapsedTimer t;
    t.start();
    // Keeps the second store from being repeated: it also leaves the stamp above 0, so the stamp
    // alone cannot tell whether it was made.
    int stored = 0;
    while (!got && t.elapsed() < 30000) {
        // A stamp above 0 shows that the load has stored its regions. Only then is the second
        // store made, while the load's picture is still to come.
        if (result.StampCounter() > 0 && stored == 0) {
            stored = 1;
            result.StoreVectorResult(RegionList({SquareRegion(0xFF00FF00, 0, 0, 4)}), {}, 8, 8, 0, 1, VectorDrawMode{}, true);
        }
        // One pass at a time: what a pass posts is delivered in the next one, so the
        // drawing's answer cannot land in the pass that stored the load.
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    ASSERT_TRUE(got.has_value());
    // The order depends on timing. If the picture arrived before the loop could store again, the
    // case did not arise, and the test is skipped instead of failed.
    if (stored == 0) GTEST_SKIP() << "the drawing landed before a second store could be made";
    ASSERT_TRUE(*got);
    EXPECT_NE(result.Owner(), *got);
    // 8 is the width of the second store; the own file's result would have 40.
    EXPECT_EQ(result.State().VectWidth, 8);
}

} // namespace
} // namespace tq
