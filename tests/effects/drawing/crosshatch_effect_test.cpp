#include "effects/drawing/crosshatch_effect.h"
#include "fixture_rows.h"

#include "effects/drawing/drawing_effects.h"
#include "engine/effect_context.h"
#include "engine/effect_host.h"
#include "engine/effect_sync_run.h"
#include "engine/fake_host.h"
#include "gfx/parallel.h"
#include "gfx/exceptions.h"
#include "gfx/image.h"

#include <QDir>
#include <QPainter>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <random>
#include <cstring>
#include <vector>

using namespace tq;

namespace {

// The main window as the effect sees it: records layer pictures and progress.
class RecordingHost : public IEffectHost {
public:
    // True gives the strokes white paper to lie on; false keeps the picture in `current` under
    // them.
    bool erase = true;
    bool cancel = false;
    // Serves as both the current and the source picture.
    SharedPicture current;
    std::vector<std::pair<SharedPicture, int>> shown;  // SetCurrentImage + the progress that follows
    std::vector<int> bar;
    std::vector<std::pair<QImage, int>> pushes;  // preview pictures

    SharedPicture CurrentImage() override { return current; }
    // The -1 marks a picture whose progress has not arrived yet; UpdateProgressBar replaces it.
    void SetCurrentImage(const SharedPicture& image) override { shown.push_back({image, -1}); }
    SharedPicture SourceImage() override { return current; }
    int CurrentEffectNumber() override { return -1; }
    void SetCurrentEffectNumber(int) override {}
    int SelectedEffectNumber() override { return 103; }
    bool IsBackgroundWorkRunning() override { return false; }
    int PreviewGeneration() override { return 0; }
    int IncrementPreviewGeneration() override { return 1; }
    void SetCancel(bool c) override { cancel = c; }
    bool GetCancel() override { return cancel; }
    bool EraseBackground() override { return erase; }
    bool ManualBrushOpen() override { return false; }
    bool BatchRunning() override { return false; }
    StoredTexture Texture() override { return {}; }
    double PreviewZoomFactor() override { return 1; }
    QSize PreviewDisplaySize() override { return {100, 100}; }
    QPoint PreviewStart() override { return {}; }
    void SetPreviewStart(QPoint) override {}
    bool HasPreviewBitmap() override { return true; }
    QColor PreviewBackground() override { return Qt::black; }
    void ShowPreviewResult(const QImage&) override {}
    void ShowPreviewPush(const QImage& picture, int percent) override { pushes.push_back({picture, percent}); }
    void ShowPreviewPercent(int) override {}
    void HidePreviewPercent() override {}
    void SetProgressPercent(int) override {}
    void UpdateProgressBar(int percent) override {
        bar.push_back(percent);
        // Only the first progress value after a picture is stored with it. Once the -1 is gone,
        // later values go to `bar` alone, so a picture shown at 40 keeps 40 when the bar moves on.
        if (!shown.empty() && shown.back().second < 0) shown.back().second = percent;
    }
    void RedrawCanvas() override {}
    void EnablePreviewTimer(bool) override {}
    void ShowMessage(const QString&) override {}
    void EffectFailed(const QString&) override {}
    void SaveHistorySnapshot() override {}
    void NotePaletteKnifeResult(int, const EffectParams&) override {}
    bool CloseRequested() override { return false; }
    void ClearCloseRequestAndClose() override {}
    bool Destroying() override { return false; }
};

// Installs a host for the length of a block. Declare it after the host, so that it is destroyed
// first and the global pointer is cleared while the host still exists. Scopes do not nest: the end
// of an inner one sets the pointer to null, not back to the outer host.
struct HostScope {
    explicit HostScope(IEffectHost* h) { SetEffectHost(h); }
    ~HostScope() { SetEffectHost(nullptr); }
};

// One value for each of p1 to p5 in RunHatch, in that order.
constexpr int kDefaults[5] = {75, 50, 35, 25, 20};

// A full run, not a preview (the last argument is false), on a new surface of the source's size.
// The tests below use p1 for stroke density, p2 for contours and p3 for contrast, where 50 is
// neutral.
QImage RunHatch(const SharedPicture& src, int p1, int p2, int p3, int p4, int p5) {
    QImage dest = MakeSurface(src->width(), src->height());
    ProcessEffectOnSurface(src, dest, 103, p1, p2, p3, p4, p5, false);
    return dest;
}

// With an odd width the extra column goes to the right half: a width of 5 gives 2 columns of
// `left` and 3 of `right`.
SharedPicture Halves(int w, int h, uint32_t left, uint32_t right) {
    QImage img = MakeSurface(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) FixtureRow(img, y)[x] = x < w / 2 ? left : right;
    return MakeImage(img);
}

// Mean grey (red channel) over a rectangle, and the count of pixels not pure white.
double MeanRed(const QImage& img, QRect r) {
    // QRect::bottom() and right() are the last row and column inside the rectangle, hence the <=
    // in the loops. The rectangle must lie within the picture and must not be empty, because its
    // area is the divisor.
    double s = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) s += PixR(ConstRow(img, y)[x]);
    return s / (r.width() * r.height());
}
// Compares the whole 32-bit pixel, so a transparent or partly transparent pixel counts as
// non-white too.
int NonWhite(const QImage& img, QRect r) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) n += ConstRow(img, y)[x] != 0xFFFFFFFFu;
    return n;
}

} // namespace

TEST(CrosshatchPieces, ToneCurveEndsAndContrast) {
    struct Case { float v, c, tone; };
    const Case cases[] = {
        {1.0f, 0.0f, 1.0f},   {0.0f, 0.0f, 0.0f},  {0.5f, 0.0f, 0.5f},  {1.0f, -1.0f, 0.85f},
        {0.0f, -1.0f, 0.15f}, {0.5f, 1.0f, 0.5f},  {0.9f, 1.0f, 1.0f},  {0.25f, 0.0f, 0.14375f},
    };
    for (const Case& c : cases) EXPECT_NEAR(CrosshatchTone(c.v, c.c), c.tone, 1e-5) << c.v << " / " << c.c;
}

TEST(CrosshatchPieces, GeneratorSequence) {
    // state = state * 1664525 + 1013904223 (mod 2^32), value = (state >> 8) / 2^24;
    // the states below were worked out from that rule alone, from the seed 0 and
    // from the run's seed with no fixed seed set (0 xor $9E3779B1).
    struct Case {
        uint32_t seed;
        uint32_t states[4];
    };
    const Case cases[] = {
        {0u, {1013904223u, 1196435762u, 3519870697u, 2868466484u}},
        {0x9E3779B1u, {1107666780u, 795024139u, 3310400750u, 350025589u}},
    };
    for (const Case& c : cases) {
        uint32_t s = c.seed;
        for (int i = 0; i < 4; ++i) {
            // CHRandom advances `s` in place, so each step starts from the state the previous one
            // left. From seed 0 the first state is 1013904223, which shifted right by 8 is
            // 3960563, giving a value of about 0.23607.
            const float r = CHRandom(s);
            ASSERT_EQ(s, c.states[i]) << "seed " << c.seed << " step " << i;
            // Exact equality is right here: the shifted state has at most 24 bits, which a float
            // holds without rounding, and dividing by a power of two loses nothing.
            EXPECT_EQ(r, static_cast<float>(c.states[i] >> 8) / 16777216.0f) << "seed " << c.seed << " step " << i;
        }
    }
    uint32_t t = 0xFFFFFFFFu;
    for (int i = 0; i < 1000; ++i) {
        const float r = CHRandom(t);
        ASSERT_GE(r, 0.0f);
        // The largest possible value is (2^24 - 1) / 2^24, which a float can still tell from 1.
        ASSERT_LT(r, 1.0f);
    }
}

TEST(CrosshatchPieces, BoxBlurIsTheMeanOfTheWindowInsideThePicture) {
    const int w = 23, h = 17;
    std::mt19937 gen(5);
    std::uniform_real_distribution<float> dist(0.0f, 1.0f);
    std::vector<float> plane(w * h);
    for (float& v : plane) v = dist(gen);
    // Radius 0 has to leave the plane as it is, and radius 40 exceeds both sides, so every window
    // covers the whole picture and every result is the overall mean.
    for (int r : {0, 1, 3, 12, 40}) {
        // The blur works in place, so it gets a copy and `plane` stays available as input for the
        // reference.
        std::vector<float> got = plane;
        CHBoxBlur(got.data(), w, h, r);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Separable: the mean of row means over the clipped window.
                double s = 0;
                int n = 0;
                // The window is cut at the borders and divided by what is left of it: at the
                // corner with radius 1 it holds 2 rows of 2 samples, not 3 of 3.
                for (int yy = std::max(0, y - r); yy <= std::min(h - 1, y + r); ++yy, ++n) {
                    double rs = 0;
                    int rn = 0;
                    for (int xx = std::max(0, x - r); xx <= std::min(w - 1, x + r); ++xx, ++rn) rs += plane[yy * w + xx];
                    s += rs / rn;
                }
                // A tolerance is needed because the reference sums in double from scratch for each
                // pixel.
                ASSERT_NEAR(got[y * w + x], s / n, 1e-5) << "r " << r << " at " << x << "," << y;
            }
    }
}

// The blur against a plain loop of the same two running means (along each row,
// then down each column, adding the sample that enters before taking out the one
// that leaves): the same floats bit for bit, whatever the size and radius.
TEST(CrosshatchPieces, BoxBlurMatchesAPlainTwoPassLoop) {
    auto plain = [](std::vector<float> p, int w, int h, int r) {
        // Blurs one line of n samples lying `step` floats apart: 1 along a row, the picture width
        // down a column.
        auto line = [r](const float* in, size_t step, int n, float* out) {
            float sum = 0.0f;
            // The window of sample 0 reaches from 0 to r, or to the end of a line shorter than
            // that.
            for (int j = 0; j <= std::min(r, n - 1); ++j) sum += in[j * step];
            for (int i = 0; i < n; ++i) {
                // Near the ends no sample enters or none leaves. Float sums depend on their order,
                // so swapping this line with the next could change the last bits and fail the byte
                // comparison.
                if (i > 0 && i + r < n) sum += in[(i + r) * step];
                if (i > 0 && i - r - 1 >= 0) sum -= in[(i - r - 1) * step];
                // The divisor is the clipped window size: for n = 5 and r = 2 it is 3 at i = 0, 5
                // at i = 2 and 3 at i = 4.
                out[i * step] = sum / static_cast<float>(std::min(i + r, n - 1) - std::max(i - r, 0) + 1);
            }
        };
        std::vector<float> rows(p.size());
        for (int y = 0; y < h; ++y) line(p.data() + static_cast<size_t>(y) * w, 1, w, rows.data() + static_cast<size_t>(y) * w);
        for (int x = 0; x < w; ++x) line(rows.data() + x, static_cast<size_t>(w), h, p.data() + x);
        return p;
    };
    std::mt19937 gen(17);
    std::uniform_real_distribution<float> dist(0.0f, 1.0f);
    // Some of these shapes, such as 5x3 and 1x9, are smaller than the larger radii, so a window
    // can cover a whole line.
    for (auto [w, h] : {std::pair{37, 29}, std::pair{5, 3}, std::pair{300, 45}, std::pair{1, 9}, std::pair{64, 8},
                        std::pair{9, 70}}) {
        std::vector<float> plane(static_cast<size_t>(w) * h);
        for (float& v : plane) v = dist(gen) * dist(gen);
        for (int r : {1, 2, 7, 24, 40}) {
            const std::vector<float> expected = plain(plane, w, h, r);
            std::vector<float> got = plane;
            CHBoxBlur(got.data(), w, h, r);
            EXPECT_EQ(std::memcmp(got.data(), expected.data(), got.size() * sizeof(float)), 0)
                << w << "x" << h << " radius " << r;
        }
    }
}

TEST(CrosshatchPieces, BandedStrokesMeetWithoutSeams) {
    const int w = 160, h = 120;
    std::mt19937 gen(11);
    // Start points reach 10 pixels beyond each side, so strokes cut by the border are covered as
    // well.
    std::uniform_real_distribution<float> px(-10.0f, 170.0f), py(-10.0f, 130.0f), len(-20.0f, 20.0f),
        wd(0.3f, 3.5f);
    std::vector<CHStrokeRec> strokes;
    for (int i = 0; i < 400; ++i) {
        const float x = px(gen), y = py(gen);
        // Three points, then width and alpha. A braced list is evaluated from left to right, which
        // keeps the random sequence fixed. Alpha runs from 60 to 229 and so fits its byte.
        strokes.push_back({x, y, x + len(gen) / 2, y + len(gen) / 2, x + len(gen), y + len(gen), wd(gen),
                           static_cast<uint8_t>(60 + i % 170)});
    }
    QImage whole = MakeSurface(w, h), banded = MakeSurface(w, h);
    whole.fill(0xFFFFFFFFu);
    banded.fill(0xFFFFFFFFu);
    CHDrawStrokes(whole, strokes, h);
    // Bands of 7 rows split the 120 rows into 17 full bands and a last one of a single row, so
    // many strokes cross a band edge; the drawing above uses one band for everything.
    CHDrawStrokes(banded, strokes, 7);
    int worst = 0, inked = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t a = ConstRow(whole, y)[x], b = ConstRow(banded, y)[x];
            worst = std::max({worst, std::abs(PixR(a) - PixR(b)), std::abs(PixG(a) - PixG(b))});
            ASSERT_EQ(PixA(b), 255);
            inked += PixR(a) < 255;
        }
    EXPECT_EQ(worst, 0);
    // Two blank pictures would also be equal; a quarter of the area must carry ink for the
    // comparison to mean something.
    EXPECT_GT(inked, w * h / 4);
}

TEST(Crosshatch, WhiteStaysPaperAndBlackCollectsEveryLayer) {
    RecordingHost host;
    HostScope scope(&host);
    const int w = 240, h = 160;
    const SharedPicture src = Halves(w, h, 0xFFFFFFFFu, 0xFF000000u);
    const QImage out = RunHatch(src, 75, 0, 50, 25, 20);
    // Leaves 6 pixels free on both sides of the edge, where strokes may run over: white covers
    // columns 0 to 113 and black 126 to 239.
    const QRect white(0, 0, w / 2 - 6, h), black(w / 2 + 6, 0, w / 2 - 6, h);
    EXPECT_EQ(NonWhite(out, white), 0);
    EXPECT_LT(MeanRed(out, black), 60);

    // One picture per layer, at 40, 50, ... 90 percent; each layer darkens black.
    ASSERT_EQ(host.shown.size(), 6u);
    double last = 255;
    for (int L = 0; L < 6; ++L) {
        EXPECT_EQ(host.shown[L].second, 40 + 10 * L);
        const QImage& layer = *host.shown[L].first;
        EXPECT_EQ(NonWhite(layer, white), 0) << L;
        const double m = MeanRed(layer, black);
        // Starting from 255 for bare paper, the mean must fall by more than 2 grey levels per
        // layer.
        EXPECT_LT(m, last - 2) << "layer " << L << " drew nothing on black";
        last = m;
    }
    ASSERT_FALSE(host.bar.empty());
    EXPECT_EQ(host.bar.back(), 101);  // the bar is hidden at the end
}

TEST(Crosshatch, GreyCollectsOnlyTheLayersAboveItsTone) {
    RecordingHost host;
    HostScope scope(&host);
    // Uniform grey 128 has tone 0.5 at contrast 50: layers 0 and 1 (thresholds 0.84
    // and 0.60) draw, layers 2..5 (0.43 and below) do not.
    QImage img = MakeSurface(150, 100);
    img.fill(MakePix(255, 128, 128, 128));
    RunHatch(MakeImage(img), 75, 0, 50, 25, 20);
    ASSERT_EQ(host.shown.size(), 6u);
    const QRect all(0, 0, 150, 100);
    std::vector<double> means;
    for (auto& s : host.shown) means.push_back(MeanRed(*s.first, all));
    EXPECT_LT(means[0], 250);
    EXPECT_LT(means[1], means[0] - 2);
    // Layers that add nothing are still shown, with the same pixels as layer 1. The threshold
    // jitter of at most 0.035 cannot change this: layer 1 goes no lower than 0.565 and layer 2 no
    // higher than 0.465, with the tone at 0.5 between them.
    for (int L = 2; L < 6; ++L) EXPECT_EQ(*host.shown[L].first, *host.shown[1].first) << L;
}

TEST(Crosshatch, LowContrastGreysWhiteIntoTheFirstLayer) {
    // At contrast 0 white has tone 0.85, just above layer 0's threshold 0.84: the
    // threshold's jitter lets some of its strokes through, no later layer draws.
    RecordingHost host;
    HostScope scope(&host);
    QImage img = MakeSurface(200, 150);
    img.fill(0xFFFFFFFFu);
    const QImage out = RunHatch(MakeImage(img), 75, 0, 0, 25, 20);
    const QRect all(0, 0, 200, 150);
    const int inked = NonWhite(out, all);
    EXPECT_GT(inked, 0);
    // A grid point passes when 0.84 + 0.07 * (r - 0.5) exceeds 0.85, so r must be above about
    // 0.643. Some 36 percent of the points get through, which leaves more than half of the paper
    // white.
    EXPECT_LT(inked, 200 * 150 / 2);
    ASSERT_EQ(host.shown.size(), 6u);
    EXPECT_EQ(NonWhite(*host.shown[0].first, all), inked);
    for (int L = 1; L < 6; ++L) EXPECT_EQ(*host.shown[L].first, *host.shown[0].first) << L;
}

TEST(Crosshatch, PreviewEndsWithAPushOfTheResult) {
    RecordingHost host;
    HostScope scope(&host);
    const SharedPicture src = Halves(120, 80, 0xFFFFFFFFu, 0xFF000000u);
    QImage dest = MakeSurface(120, 80);
    ProcessEffectOnSurface(src, dest, 103, 75, 50, 35, 25, 20, true);
    ASSERT_FALSE(host.pushes.empty());
    EXPECT_EQ(host.pushes.back().second, 101);
    // Compares pixels, not identity: the last picture pushed must match the surface the caller
    // receives.
    EXPECT_EQ(host.pushes.back().first, dest);
    EXPECT_TRUE(host.shown.empty());  // layer pictures go to the preview, not the canvas
    EXPECT_LT(MeanRed(dest, QRect(70, 0, 50, 80)), 100);
}

TEST(Crosshatch, AlphaBelowTenBecomesTransparentTheRestOpaque) {
    const int alphas[] = {0, 5, 9, 10, 11, 60, 128, 254, 255};
    const int n = static_cast<int>(std::size(alphas));
    // One strip of 12 columns for each alpha, so x / 12 finds the alpha of a pixel again.
    QImage img = MakeSurface(n * 12, 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < n * 12; ++x) FixtureRow(img, y)[x] = Premultiply(MakePix(alphas[x / 12], 90, 120, 60));
    const QImage out = RunHatch(MakeImage(img), kDefaults[0], kDefaults[1], kDefaults[2], kDefaults[3], kDefaults[4]);
    EXPECT_TRUE(IsValidPremultiplied(out));
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < n * 12; ++x) {
            const uint32_t p = ConstRow(out, y)[x];
            // The whole pixel must be zero, not just its alpha, since a premultiplied pixel with
            // alpha 0 cannot carry colour.
            if (alphas[x / 12] < 10) ASSERT_EQ(p, 0u) << x << "," << y;
            else {
                ASSERT_EQ(PixA(p), 255) << x << "," << y;
                ASSERT_TRUE(PixR(p) == PixG(p) && PixG(p) == PixB(p)) << "not grey at " << x << "," << y;
            }
        }
}

TEST(Crosshatch, RunsAreRepeatableAndFollowAFixedSeed) {
    QImage photo(QStringLiteral(TM_TESTDATA_DIR "/photos/chelsea.png"));
    ASSERT_FALSE(photo.isNull());
    const SharedPicture src = MakeImage(photo);
    // Without a fixed seed the generator still starts from a constant state, so two runs give the
    // same strokes.
    const QImage a = RunHatch(src, 75, 50, 35, 25, 20);
    const QImage b = RunHatch(src, 75, 50, 35, 25, 20);
    EXPECT_EQ(a, b);
    SetFixedSeed(true, 12345);
    const QImage c = RunHatch(src, 75, 50, 35, 25, 20);
    const QImage d = RunHatch(src, 75, 50, 35, 25, 20);
    // The seed setting is global and would carry over into later tests.
    SetFixedSeed(false, 0);
    EXPECT_EQ(c, d);
    EXPECT_NE(a, c);
}

TEST(Crosshatch, ContoursOnlyWhereAsked) {
    // Two light tones above every layer's threshold: no hatching at all, so any ink
    // is contour ink along the faint step.
    const int w = 120, h = 80;
    // 228 / 255 is about 0.894, above 0.875, the highest value the jitter can give layer 0's
    // threshold of 0.84.
    const SharedPicture src = Halves(w, h, 0xFFFFFFFFu, MakePix(255, 228, 228, 228));
    const QImage none = RunHatch(src, 75, 0, 50, 25, 20);
    EXPECT_EQ(NonWhite(none, QRect(0, 0, w, h)), 0);
    const QImage lines = RunHatch(src, 75, 100, 50, 25, 20);
    // The rectangle has 8 columns around the step and 76 rows; more than 152 inked pixels means
    // over 2 per row on average, a continuous line rather than specks.
    EXPECT_GT(NonWhite(lines, QRect(w / 2 - 4, 2, 8, h - 4)), (h - 4) * 2);
    EXPECT_EQ(NonWhite(lines, QRect(0, 0, w / 2 - 8, h)), 0);
    EXPECT_EQ(NonWhite(lines, QRect(w / 2 + 8, 0, w / 2 - 8, h)), 0);
}

TEST(Crosshatch, KeptPictureShowsThroughInColour) {
    RecordingHost host;
    host.erase = false;
    QImage red = MakeSurface(160, 100);
    red.fill(MakePix(255, 220, 40, 30));
    host.current = MakeImage(red);
    HostScope scope(&host);
    const SharedPicture src = Halves(160, 100, 0xFFFFFFFFu, 0xFF000000u);
    const QImage out = RunHatch(src, 75, 0, 50, 25, 20);
    // Stops 10 columns short of the edge. The match must be exact, so the kept picture is not
    // turned to grey as white paper and strokes are.
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 70; ++x) ASSERT_EQ(ConstRow(out, y)[x], MakePix(255, 220, 40, 30)) << x << "," << y;
    // The kept picture has red 220, so a mean below 150 can only come from strokes over it.
    EXPECT_LT(MeanRed(out, QRect(90, 0, 70, 100)), 150);
    // The scope holds a pointer to the host, so the next run sees the change at once.
    host.erase = true;
    const QImage grey = RunHatch(src, 75, 0, 50, 25, 20);
    EXPECT_EQ(ConstRow(grey, 50)[10], 0xFFFFFFFFu);
}

TEST(Crosshatch, DegeneratePicturesLeaveTheDestinationUntouched) {
    for (QSize size : {QSize(1, 40), QSize(40, 1), QSize(1, 1)}) {
        QImage img = MakeSurface(size.width(), size.height());
        img.fill(0xFF000000u);
        QImage dest = MakeSurface(size.width(), size.height());
        // A half-transparent colour that neither clearing nor drawing would produce by chance, so
        // a stray write shows up.
        dest.fill(0x80402010u);
        const QImage before = dest.copy();
        Crosshatch(MakeImage(img), dest, 75, 50, 35, 25, 20, false);
        EXPECT_EQ(dest, before) << size.width() << "x" << size.height();
    }
    QImage dest = MakeSurface(4, 4);
    Crosshatch(nullptr, dest, 75, 50, 35, 25, 20, false);
    // A null source must be accepted without a throw and leave the surface as MakeSurface made it.
    EXPECT_EQ(dest, MakeSurface(4, 4));
    QImage img = MakeSurface(2, 2);
    img.fill(0xFF000000u);
    QImage small = MakeSurface(2, 2);
    Crosshatch(MakeImage(img), small, 75, 50, 35, 25, 20, false);
    // Two pixels each way is enough for a result: the opaque black source has to give an opaque
    // pixel.
    EXPECT_EQ(PixA(ConstRow(small, 0)[0]), 255);
}

TEST(Crosshatch, CancelStopsTheRunAndLeavesTheDestination) {
    RecordingHost host;
    host.cancel = true;
    HostScope scope(&host);
    QImage img = MakeSurface(60, 40);
    img.fill(0xFF000000u);
    QImage dest = MakeSurface(60, 40);
    // The flag is already set when the run starts. The stop reaches the caller as an exception,
    // and the surface must still equal a new one.
    EXPECT_THROW(Crosshatch(MakeImage(img), dest, 75, 50, 35, 25, 20, false), EAbort);
    EXPECT_EQ(dest, MakeSurface(60, 40));
}

TEST(Crosshatch, RendersEveryTestPhotograph) {
    const QString outDir = QStringLiteral(TM_BUILD_DIR "/effect_pictures");
    QDir().mkpath(outDir);
    for (const char* name : {"coffee", "chelsea", "astronaut", "camera"}) {
        QImage photo(QStringLiteral(TM_TESTDATA_DIR "/photos/%1.png").arg(name));
        ASSERT_FALSE(photo.isNull()) << name;
        const SharedPicture src = MakeImage(photo);
        const QImage out = RunHatch(src, kDefaults[0], kDefaults[1], kDefaults[2], kDefaults[3], kDefaults[4]);
        ASSERT_EQ(out.size(), photo.size());
        out.save(QStringLiteral("%1/crosshatch_%2.png").arg(outDir, name));
        int white = 0, dark = 0;
        for (int y = 0; y < out.height(); ++y)
            for (int x = 0; x < out.width(); ++x) {
                const uint32_t p = ConstRow(out, y)[x];
                ASSERT_EQ(PixA(p), 255) << name;
                ASSERT_TRUE(PixR(p) == PixG(p) && PixG(p) == PixB(p)) << name;
                white += PixR(p) == 255;
                dark += PixR(p) < 128;
            }
        const double n = static_cast<double>(out.width()) * out.height();
        // The bounds are loose on purpose of variety between photographs: over 5 percent pure
        // white, and between 2 and 80 percent darker than 128.
        EXPECT_GT(white / n, 0.05) << name << ": no paper left";
        EXPECT_GT(dark / n, 0.02) << name << ": no dark hatching";
        EXPECT_LT(dark / n, 0.8) << name;
    }
}

namespace {

// The main window that keeps every picture it is shown together with a copy of
// its pixels as they were when shown.
class ShownPicturesHost : public tq::testing::FakeHost {
public:
    std::vector<std::pair<SharedPicture, QImage>> shown;
    void SetCurrentImage(const SharedPicture& image) override {
        // copy() takes separate pixels, so a later write into the shared picture shows up as a
        // difference between the two halves of the pair. A null picture is stored with an empty
        // image.
        shown.push_back({image, image ? image->copy() : QImage()});
        FakeHost::SetCurrentImage(image);
    }
};

// The final pass of the effect on a layer picture without contours: grey of the
// channel mean, opaque where the source alpha is 10 or more, else transparent.
QImage ComposedWithoutContours(const QImage& layer, const QImage& source) {
    QImage out = MakeSurface(layer.width(), layer.height());
    for (int y = 0; y < layer.height(); ++y)
        for (int x = 0; x < layer.width(); ++x) {
            const uint32_t p = ConstRow(layer, y)[x];
            // Integer division drops the remainder: 255, 254 and 254 give 254.
            const int g = (PixR(p) + PixG(p) + PixB(p)) / 3;
            // Alpha comes from the source, not from the layer, so both pictures must have the same
            // size.
            FixtureRow(out, y)[x] = PixA(ConstRow(source, y)[x]) >= 10 ? MakePix(255, g, g, g) : 0u;
        }
    return out;
}

} // namespace

TEST(Crosshatch, FullRunsWithAHostNeverChangeAPictureAfterShowingIt) {
    QImage photo(QStringLiteral(TM_TESTDATA_DIR "/photos/chelsea.png"));
    ASSERT_FALSE(photo.isNull());
    const SharedPicture src = MakeImage(photo);
    // Must run before a host exists, as it is the reference for a run that shows nothing.
    const QImage plain = RunHatch(src, 90, 0, 50, 25, 20);  // no main window: no pictures shown
    // A write that races with the showing need not happen in every run, so a single pass would
    // prove little.
    for (int run = 0; run < 6; ++run) {
        ShownPicturesHost host;
        host.eraseBackground = true;
        host.source = src;
        host.current = src;
        const QImage out = RunHatch(src, 90, 0, 50, 25, 20);
        ASSERT_EQ(host.shown.size(), 6u) << "run " << run;
        for (size_t i = 0; i < host.shown.size(); ++i) {
            ASSERT_TRUE(host.shown[i].first) << "run " << run << " layer " << i;
            EXPECT_EQ(*host.shown[i].first, host.shown[i].second)
                << "run " << run << ": the picture of layer " << i << " changed after it was shown";
        }
        EXPECT_EQ(out, plain) << "run " << run;
        // With contours at 0 the output must follow from the last layer picture alone, which ties
        // what was shown to what was returned.
        EXPECT_EQ(out, ComposedWithoutContours(host.shown.back().second, *src)) << "run " << run;
    }
}

TEST(CrosshatchPieces, StrokesOnASharedSurfaceLeaveTheSharingPictureAlone) {
    QImage surface = MakeSurface(120, 200);
    surface.fill(0xFFFFFFFFu);
    const SharedPicture shown = MakeImage(surface);  // shares the pixels
    std::vector<CHStrokeRec> strokes;
    for (int i = 0; i < 300; ++i)
        strokes.push_back({float(i % 120), float(i % 200), float((i * 7) % 120), float((i * 3) % 200),
                           float((i * 11) % 120), float((i * 13) % 200), 2.0f, 200});
    // The painter has to detach the surface before writing. Pixels written through a pointer to
    // the shared data would appear in `shown` too.
    CHDrawStrokes(surface, strokes, 7);
    QImage white = MakeSurface(120, 200);
    white.fill(0xFFFFFFFFu);
    EXPECT_EQ(*shown, white);
    EXPECT_NE(surface, white);
}

TEST(CrosshatchPieces, PaintingAsksTheCallerAndACancelLeavesTheSurface) {
    const int w = 200, h = 300;
    std::mt19937 gen(3);
    std::uniform_real_distribution<float> px(0.0f, float(w)), py(0.0f, float(h)), d(-12.0f, 12.0f);
    std::vector<CHStrokeRec> strokes;
    for (int i = 0; i < 4000; ++i) {
        const float x = px(gen), y = py(gen);
        strokes.push_back({x, y, x + d(gen), y + d(gen), x + d(gen), y + d(gen), 1.5f, 120});
    }
    QImage reference = MakeSurface(w, h);
    reference.fill(0xFFFFFFFFu);
    CHDrawStrokes(reference, strokes, 16);

    // A caller that never cancels is asked at least once and gets the same picture.
    QImage asked = MakeSurface(w, h);
    asked.fill(0xFFFFFFFFu);
    // Atomic, so the count holds whichever thread asks.
    std::atomic<int> polls{0};
    CHDrawStrokes(asked, strokes, 16, [&] { ++polls; });
    EXPECT_GE(polls.load(), 1);
    EXPECT_EQ(asked, reference);

    // A cancel at the first question stops the painting; nothing reaches the surface.
    QImage cancelled = MakeSurface(w, h);
    cancelled.fill(0xFFFFFFFFu);
    const QImage before = cancelled.copy();
    // The exception has to travel out of the painter to the caller, and no stroke may have reached
    // the surface by then.
    EXPECT_THROW(CHDrawStrokes(cancelled, strokes, 16, [] { throw EAbort(); }), EAbort);
    EXPECT_EQ(cancelled, before);
}

namespace {

// Asks for the run to stop at its `stopAt`-th cancel query after the effect asked
// for the "Erase background" choice, its last question before the hatch layers.
class CancelInFirstLayerHost : public ShownPicturesHost {
public:
    int stopAt = 3;
    int asked = 0;
    bool armed = false;
    bool EraseBackground() override {
        armed = true;
        return FakeHost::EraseBackground();
    }
    bool GetCancel() override {
        // The count starts only once EraseBackground has set `armed`; the short circuit keeps
        // earlier queries out of it. With stopAt at 3 the first two queries pass, and from the
        // third on the flag stays set.
        if (armed && ++asked >= stopAt) cancel = true;
        return FakeHost::GetCancel();
    }
};

} // namespace

TEST(Crosshatch, ACancelDuringALayerEndsTheRunBeforeTheLayerIsShown) {
    // Black at the densest spacing: the first layer has some 200 grid rows.
    QImage black = MakeSurface(480, 400);
    black.fill(0xFF000000u);
    const SharedPicture src = MakeImage(black);
    CancelInFirstLayerHost host;
    host.eraseBackground = true;
    host.source = src;
    host.current = src;
    QImage dest = MakeSurface(480, 400);
    EXPECT_THROW(ProcessEffectOnSurface(src, dest, 103, 100, 0, 50, 25, 20, false), EAbort);
    // Shows that the run got as far as the layers; an earlier abort would satisfy the other checks
    // as well.
    EXPECT_TRUE(host.armed);
    EXPECT_TRUE(host.shown.empty()) << host.shown.size() << " layer pictures shown after the cancel";
    EXPECT_EQ(dest, MakeSurface(480, 400));
}

// Several layers drawn together, each band taking them in turn, against one plain
// drawing per layer: the same picture, for thin and wide strokes, layers left empty
// and any band height.
TEST(CrosshatchPieces, LayersDrawnTogetherEqualOneDrawingPerLayer) {
    const int w = 150, h = 130;
    std::mt19937 gen(29);
    std::uniform_real_distribution<float> px(-10.0f, w + 10.0f), py(-10.0f, h + 10.0f), len(-30.0f, 30.0f),
        wd(0.3f, 3.5f);
    std::vector<CHStrokeRec> layers[5];
    for (int L = 0; L < 5; ++L) {
        if (L == 2) continue;  // an empty layer
        const int n = L == 4 ? 3 : 300;
        for (int i = 0; i < n; ++i) {
            const float x = px(gen), y = py(gen);
            layers[L].push_back({x, y, x + len(gen) / 2, y + len(gen) / 2, x + len(gen), y + len(gen), wd(gen),
                                 static_cast<uint8_t>(50 + (i * 7 + L * 31) % 180)});
        }
    }
    QImage base = MakeSurface(w, h);
    // An uneven background, so that painting in the wrong place or blending twice gives a
    // different colour.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) FixtureRow(base, y)[x] = MakePix(255, 255 - x % 40, 255 - y % 50, 230);
    QImage expected = base.copy();
    // Later layers blend over earlier ones, so the order 0 to 4 is part of the expected result.
    for (const auto& strokes : layers) CHDrawStrokes(expected, strokes, 40);
    // Over 130 rows these give 2 bands (96 and 34 rows), 8 bands (the last of 11 rows) and 130
    // bands of one row.
    for (int bandRows : {96, 17, 1}) {
        QImage together = base.copy();
        CHDrawMemory memory;
        CHDrawLayers(together, layers, 5, bandRows, {}, &memory);
        int differing = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) differing += ConstRow(together, y)[x] != ConstRow(expected, y)[x];
        EXPECT_EQ(differing, 0) << "bands of " << bandRows << " rows";
    }
    // The picture it was given is left to whoever shares it.
    EXPECT_EQ(base.pixel(5, 5), MakePix(255, 250, 250, 230));
}

namespace {

// The stroke layout of one layer as a single loop over the grid, for comparison.
float PlainTrace(const std::vector<float>& tone, int w, int h, float x, float y, float dx, float dy, float maxLen,
                 float t0) {
    // Walks from the start in steps of 1.5 and returns the distance reached. A remainder shorter
    // than a step is accepted without a look: maxLen 4 samples 1.5 and 3 and returns 4, and a
    // maxLen below 1.5 is returned with no sampling at all.
    for (float s = 1.5f; s <= maxLen; s += 1.5f) {
        const int px = static_cast<int>(std::nearbyint(static_cast<double>(x + dx * s)));
        const int py = static_cast<int>(std::nearbyint(static_cast<double>(y + dy * s)));
        if (px < 0 || py < 0 || px >= w || py >= h) return s - 1.5f;
        // Compares with the tone at the start, not at the previous sample, so a slow ramp ends the
        // trace too once it has drifted by more than 0.16.
        if (std::fabs(tone[static_cast<size_t>(py) * w + px] - t0) > 0.16f) return s - 1.5f;
    }
    return maxLen;
}

std::vector<CHStrokeRec> PlainLayer(const std::vector<float>& tone, const std::vector<float>& angle, int W, int H,
                                    int L, float S, float Lmax, float Wd, uint32_t& state) {
    const float angles[6] = {0.0f, 90.0f, 45.0f, 135.0f, 20.0f, 110.0f};
    const float thresholds[6] = {0.84f, 0.60f, 0.43f, 0.28f, 0.15f, 0.06f};
    const float spacings[6] = {1.0f, 1.0f, 1.05f, 0.92f, 0.80f, 0.72f};
    const float kRough = 0.2f;
    // The order and number of draws are part of what is compared. A grid point uses 2 when it
    // falls outside the picture, 3 when its tone is too light, 5 when its stroke is too short and
    // 7 when a stroke is stored. Another count would shift every later stroke.
    auto rnd = [&state] { return CHRandom(state); };
    auto round = [](float v) { return static_cast<int>(std::nearbyint(static_cast<double>(v))); };
    // The spacing never falls below 1.6: with S = 2, layer 5 would get 2 * 0.72 = 1.44 and is
    // raised to 1.6.
    const float SL = std::max(1.6f, S * spacings[L]);
    const float th = thresholds[L];
    std::vector<CHStrokeRec> strokes;
    // Positions come from repeated addition, whose rounding differs from multiplying an index by
    // SL, so a bit-exact match has to add in the same way.
    for (float y = SL / 2.0f; y < H; y += SL) {
        for (float x = SL / 2.0f; x < W; x += SL) {
            // The factor is 0.88, so a point moves by at most 0.44 of a step each way: about 7
            // pixels at a spacing of 16.
            const float jx = x + (0.9f * kRough + 0.7f) * (rnd() - 0.5f) * SL;
            const float jy = y + (0.9f * kRough + 0.7f) * (rnd() - 0.5f) * SL;
            const int ix = round(jx), iy = round(jy);
            if (ix < 0 || iy < 0 || ix >= W || iy >= H) continue;
            const size_t i = static_cast<size_t>(iy) * W + ix;
            const float t = tone[i];
            if (!(t < th + 0.07f * (rnd() - 0.5f))) continue;
            // Adds the layer's own direction, converted from degrees to radians, a slow wave of up
            // to 0.2 and a random turn of up to 0.105 to the local angle.
            const float a = angle[i] + angles[L] * 0.0174533f +
                            0.2f * std::sin(0.015f * jy + 0.012f * jx + static_cast<float>(L)) +
                            (0.55f * kRough + 0.1f) * (rnd() - 0.5f);
            // Tells how far the tone lies below the threshold. Jitter can let a slightly lighter
            // point through, making U negative: tone 0.85 against 0.84 gives about -0.012. The
            // length uses the clamped d, the opacity U itself.
            const float U = (th - t) / (th + 0.001f);
            const float d = std::clamp(U, 0.0f, 1.0f);
            // The random factor lies between 0.28 and 1.25 and the tone factor between 0.7 and
            // 1.05, so a stroke asks for about 0.2 to 1.31 times Lmax.
            const float V = (0.7f + 0.35f * d) * Lmax * ((0.6f * kRough + 0.85f) * rnd() + 0.28f);
            const float ca = std::cos(a), sa = std::sin(a);
            // Each direction gets half the length and stops for itself, so a stroke near a tone
            // edge can be longer on one side of its start point.
            const float back = PlainTrace(tone, W, H, jx, jy, -ca, -sa, V / 2.0f, t);
            const float fwd = PlainTrace(tone, W, H, jx, jy, ca, sa, V / 2.0f, t);
            if (back + fwd < 1.5f) continue;
            const float opacity = std::min(0.28f + 0.46f * U, 0.9f);
            CHStrokeRec s;
            s.alpha = static_cast<uint8_t>(std::clamp(round(255.0f * opacity), 0, 255));
            s.width = Wd * (0.6f * rnd() + 0.8f);
            // Sideways offset of the middle point, larger for longer strokes: length 50 with Wd 2
            // allows (4.5 + 2) * 0.5 * 0.9, about 2.9 pixels to either side.
            const float bow = (0.09f * (back + fwd) + Wd) * (rnd() - 0.5f) * (0.7f + kRough);
            s.x0 = jx - ca * back;
            s.y0 = jy - sa * back;
            // (-sa, ca) is perpendicular to the stroke. The offset is taken from the jittered
            // start point, which is not the midpoint when `back` and `fwd` differ.
            s.x1 = jx - sa * bow;
            s.y1 = jy + ca * bow;
            s.x2 = jx + ca * fwd;
            s.y2 = jy + sa * fwd;
            strokes.push_back(s);
        }
    }
    return strokes;
}

bool SameStrokes(const std::vector<CHStrokeRec>& a, const std::vector<CHStrokeRec>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const CHStrokeRec &p = a[i], &q = b[i];
        // The floats are gathered into arrays because a memcmp of whole records would also compare
        // the padding bytes after the one-byte alpha, which have no defined value.
        const float u[7] = {p.x0, p.y0, p.x1, p.y1, p.x2, p.y2, p.width};
        const float v[7] = {q.x0, q.y0, q.x1, q.y1, q.x2, q.y2, q.width};
        if (std::memcmp(u, v, sizeof u) != 0 || p.alpha != q.alpha) return false;
    }
    return true;
}

} // namespace

// The layout that walks the generator ahead and fills the rows on pool threads
// gives the strokes and the generator end state of one plain loop over the grid:
// every layer in turn, over tone with flat patches (where strokes run far), fine
// noise (where they stop at once), grain about as strong as a trace tolerates, hard steps and the picture's edges, for short,
// long and sub-step strokes, with the angles from a plane or from the tensor.
TEST(CrosshatchPieces, LayoutMatchesAPlainLoopOverTheGrid) {
    const int W = 233, H = 171;
    std::mt19937 gen(5);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<float> tone(static_cast<size_t>(W) * H), xx(tone.size()), xy(tone.size()), yy(tone.size()),
        angle(tone.size());
    // A small bias that settles the angle where the tensor has no direction: with xx = yy and xy =
    // 0, atan2 gets about (0.0007, 0) and the angle becomes a quarter of pi plus half of pi.
    const float bx = 0.0007f * std::cos(2.0f * 0.7853982f), by = 0.0007f * std::sin(2.0f * 0.7853982f);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const size_t i = static_cast<size_t>(y) * W + x;
            // The bands step through 0.05, 0.35 and 0.65 every 40 rows. The grain spans 0.19, a
            // little over the 0.16 a trace tolerates. In the last quarter the comparison acts as a
            // factor of 0 or 1, cutting the ramp to black for 12 rows out of every 23.
            if (x < W / 4) tone[i] = 0.05f + 0.3f * (y / 40 % 3);                  // flat bands
            else if (x < W / 2) tone[i] = unit(gen);                              // noise
            else if (x < 3 * W / 4) tone[i] = 0.2f + 0.19f * unit(gen);           // grain near the limit
            else tone[i] = std::min(1.0f, 0.002f * x + 0.003f * y) * (y % 23 < 11);  // ramps and steps
            xx[i] = unit(gen);
            xy[i] = unit(gen) - 0.5f;
            yy[i] = unit(gen);
            // PlainLayer always reads this plane, even when the layout gets the tensor, so the
            // formula must match the layout's own to the last bit.
            angle[i] = 0.5f * std::atan2(2.0f * xy[i] + by, xx[i] - yy[i] + bx) + 1.5707963f;
        }
    struct Setting { float S, Lmax, Wd; };
    // With Lmax 3 or 3.5 half a stroke is often shorter than the 1.5 trace step, and spacings 2
    // and 1.6 bring in the lower limit of 1.6.
    const Setting settings[] = {{16.0f, 76.5f, 1.9f}, {2.0f, 150.0f, 0.3f}, {30.0f, 3.0f, 3.5f}, {1.6f, 3.5f, 1.0f}};
    for (int cpus : {1, 8}) {
        SetCpuCountForTesting(cpus);  // with no helper thread and with several
        for (const Setting& st : settings) {
            for (bool fromTensor : {false, true}) {
                // Holds bare pointers into the vectors above, which must outlive it. Either the
                // angle plane is set or the three tensor planes with their bias.
                CHField field;
                field.tone = tone.data();
                field.width = W;
                field.height = H;
                if (fromTensor) {
                    field.xx = xx.data();
                    field.xy = xy.data();
                    field.yy = yy.data();
                    field.bx = bx;
                    field.by = by;
                } else {
                    field.angle = angle.data();
                }
                // Both states start equal and run on through all six layers, so a wrong end state
                // in one layer also upsets the layers after it.
                uint32_t plainState = 77, state = 77;
                size_t total = 0;
                for (int L = 0; L < 6; ++L) {
                    const std::vector<CHStrokeRec> expected =
                        PlainLayer(tone, angle, W, H, L, st.S, st.Lmax, st.Wd, plainState);
                    std::vector<CHStrokeRec> strokes;
                    CHLayLayer(field, L, st.S, st.Lmax, st.Wd, state, strokes);
                    EXPECT_TRUE(SameStrokes(strokes, expected))
                        << "layer " << L << " spacing " << st.S << " length " << st.Lmax << " (" << strokes.size()
                        << " strokes, expected " << expected.size() << "), " << cpus << " cores";
                    EXPECT_EQ(state, plainState) << "layer " << L << " spacing " << st.S;
                    total += expected.size();
                }
                // Guards against a match between empty lists.
                EXPECT_GT(total, 100u) << "spacing " << st.S;
            }
        }
    }
    // The processor count is global and would otherwise stay at 8 for later tests.
    SetCpuCountForTesting(0);
}
