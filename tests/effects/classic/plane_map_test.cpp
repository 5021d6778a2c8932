/*
 * Checks the edge-keeping smoothing and the flat colour map built by the code under test, both
 * against stored digests and against pictures whose result can be worked out by hand. The
 * smoothing is also compared with a plain one-pixel-at-a-time version that serves as the
 * reference. Pictures are held as three float planes, which the smoothing changes in place, so the
 * tests work on copies and keep the input. Comparisons between teams are exact, down to the last
 * bit of each float, so any step whose rounding depends on how work is split makes them fail.
 */
#include "effects/classic/domain_transform.h"
#include "effects/classic/plane_map.h"
#include "classic_test_pictures.h"
#include "team_pin.h"

#include <QCryptographicHash>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace tq;
using namespace tq::classic;

namespace {

struct Picture {
    int w, h;
    FloatPlane p[3];
    // Planes start at zero, so pixels a test does not set are black.
    Picture(int w_, int h_) : w(w_), h(h_) {
        for (FloatPlane& q : p) q.assign(size_t(w) * h, 0.0f);
    }
    void Set(int x, int y, float r, float g, float b) {
        const size_t i = size_t(y) * w + x;
        p[0][i] = r, p[1][i] = g, p[2][i] = b;
    }
    // Passes pointers to the picture's own planes as const, so one picture can be mapped again
    // with other settings or teams.
    PlaneMap Map(const PlaneMapSettings& s, OPTeam* team = nullptr) const {
        const FloatPlane* planes[3] = {&p[0], &p[1], &p[2]};
        return BuildPlaneMap(planes, w, h, team, s);
    }
};

// The plain recursive filter of one row with a constant feedback, three iterations
// (what the transform is where neighbours are equal).
std::vector<double> PlainRecursive(std::vector<double> row, double sigmaS) {
    const int w = static_cast<int>(row.size());
    for (int it = 0; it < 3; ++it) {
        // The sigma halves with each iteration, and the factors make the three variances add up to
        // sigmaS squared. For sigmaS = 6 they are 5.24, 2.62 and 1.31, whose squares sum to 36.
        const double sigma = sigmaS * std::sqrt(3.0) * std::pow(2.0, 2 - it) / std::sqrt(63.0);
        const double a = std::exp(-std::sqrt(2.0) / sigma);
        // Works in place: row[x - 1] is already filtered, which is what carries a value along the
        // whole row. The pass back then spreads it the other way, so the blur does not lean to one
        // side.
        for (int x = 1; x < w; ++x) row[x] += (row[x - 1] - row[x]) * a;
        for (int x = w - 2; x >= 0; --x) row[x] += (row[x + 1] - row[x]) * a;
    }
    return row;
}

// The transform written as plainly as possible: one pixel, one plane at a time.
void PlainDomainTransform(const std::vector<FloatPlane*>& planes, int32_t w, int32_t h, float sigmaS, float sigmaR) {
    const size_t n = size_t(w) * h;
    const float ratio = sigmaS / sigmaR;
    // Distances to the left and upper neighbour, taken once from the input before any plane is
    // changed. Computing them again between iterations would measure edges that are already
    // softened.
    FloatPlane dH(n), dV(n);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const size_t i = size_t(y) * w + x;
            float sh = 0, sv = 0;
            for (const FloatPlane* p : planes) {
                // The differences of all planes are added, so an edge in one plane holds back the
                // smoothing in every plane at that place.
                if (x > 0) sh += std::fabs((*p)[i] - (*p)[i - 1]);
                if (y > 0) sv += std::fabs((*p)[i] - (*p)[i - w]);
            }
            dH[i] = x > 0 ? 1 + ratio * sh : 1.0f;
            dV[i] = y > 0 ? 1 + ratio * sv : 1.0f;
        }
    for (int it = 0; it < 3; ++it) {
        const double sigma = double(sigmaS) * std::sqrt(3.0) * std::pow(2.0, 2 - it) / std::sqrt(63.0);
        // The logarithm of the feedback, so that exp(distance * lnA) raises the feedback to the
        // distance. With sigmas 7 and 0.15 the first pass keeps 0.79 of the neighbour over
        // distance 1, but a summed difference of 0.4 makes the distance 19.7 and leaves about
        // 0.01. It is worked out in double and rounded once to float; other rounding would change
        // the bytes.
        const float lnA = static_cast<float>(-std::sqrt(2.0) / sigma);
        for (FloatPlane* p : planes) {
            FloatPlane& r = *p;
            for (int32_t y = 0; y < h; ++y) {
                const size_t row = size_t(y) * w;
                for (int32_t x = 1; x < w; ++x)
                    r[row + x] += (r[row + x - 1] - r[row + x]) * std::exp(dH[row + x] * lnA);
                // The distance between x and x + 1 is stored at x + 1, so the pass back reads it
                // there and both directions see the same edge strength.
                for (int32_t x = w - 2; x >= 0; --x)
                    r[row + x] += (r[row + x + 1] - r[row + x]) * std::exp(dH[row + x + 1] * lnA);
            }
        }
        // Columns start only after the rows are finished and read their result. Swapping the two,
        // or mixing them within an iteration, gives other values.
        for (FloatPlane* p : planes) {
            FloatPlane& r = *p;
            for (int32_t x = 0; x < w; ++x) {
                for (int32_t y = 1; y < h; ++y) {
                    const size_t i = size_t(y) * w + x;
                    r[i] += (r[i - w] - r[i]) * std::exp(dV[i] * lnA);
                }
                for (int32_t y = h - 2; y >= 0; --y) {
                    const size_t i = size_t(y) * w + x;
                    r[i] += (r[i + w] - r[i]) * std::exp(dV[i + w] * lnA);
                }
            }
        }
    }
}

// A test photograph at w x h as red, green and blue planes (0..1).
Picture PhotoPlanes(const char* name, int w, int h) {
    const OPImage img = ClassicPhoto(name, w, h);
    Picture pic(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* px = img.Row(y) + size_t(x) * 3;
            // The picture's bytes lie in the order blue, green, red, so byte 2 goes to the red
            // plane.
            pic.Set(x, y, px[2] / 255.0f, px[1] / 255.0f, px[0] / 255.0f);
        }
    return pic;
}

// Hashes the elements as they lie in memory, so even a change in the last bit of a float alters
// the digest. The element type must have no padding, whose bytes would be undefined.
template <typename T>
void AddBytes(QCryptographicHash& hash, const std::vector<T>& v) {
    hash.addData(QByteArrayView(reinterpret_cast<const char*>(v.data()), qsizetype(v.size() * sizeof(T))));
}

// The plane count stands in front in plain digits, so a failure shows at once whether the number
// of planes changed or only their shape or colours.
std::string Digest(const PlaneMap& m) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    AddBytes(hash, m.Labels);
    AddBytes(hash, m.Mean);
    return std::to_string(m.Count) + ":" + hash.result().toHex().left(24).toStdString();
}

std::string Digest(const Picture& p) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const FloatPlane& q : p.p) AddBytes(hash, q);
    return hash.result().toHex().left(24).toStdString();
}

// The photographs the outputs below were pinned on, at odd sizes.
struct PinnedPhoto {
    const char* name;
    int w, h;
};
constexpr PinnedPhoto kPinnedPhotos[2] = {{"coffee.png", 301, 203}, {"chelsea.png", 257, 181}};

// Settings as the painters use them: coarse and fine flat maps, and one with the soft
// blend and a size floor that grows toward the border.
PlaneMapSettings PinnedSettings(int which, int w, int h) {
    // Fields not named in a branch keep the defaults of the settings type, so a changed default
    // can alter the pinned maps too.
    PlaneMapSettings s;
    if (which == 0) s.Cell = 8, s.MaxCost = 9, s.MinArea = 400, s.SmoothSigma = 4;
    else if (which == 1) s.Cell = 12, s.MaxCost = 12, s.MinArea = 300, s.SmoothSigma = 6;
    else {
        s.Cell = 7, s.MaxCost = 14, s.MinArea = 150, s.SmoothSigma = 6, s.Soft = 5, s.Grow = 3;
        // Half the diagonal, the distance from the centre to a corner: sqrt(301 * 301 + 203 * 203)
        // / 2 = 181.5 for the first photograph.
        s.CenterX = w / 2.0f, s.CenterY = h / 2.0f, s.Radius = std::sqrt(float(w * w + h * h)) / 2;
    }
    return s;
}

} // namespace

// The maps and smoothings of two photographs stay the bytes they were when pinned,
// with no team and with teams of every size.
TEST(PlaneMap, PinnedMapsOfTwoPhotographs) {
    // The first index follows kPinnedPhotos and the second the which of PinnedSettings; a change
    // of order there needs the same change here.
    const char* expected[2][3] = {{"50:d301e9c061d71e321f284cba", "34:d69df8360e2923e95c3ec9ed", "27:39ca922350f7762e39394137"},
                                  {"39:f582e757414de7de258f0e15", "20:4ad9936142ae5d2c38654151", "19:2c40af62bf17eccca92cdb97"}};
    for (int p = 0; p < 2; ++p) {
        const PinnedPhoto& photo = kPinnedPhotos[p];
        const Picture pic = PhotoPlanes(photo.name, photo.w, photo.h);
        for (int which = 0; which < 3; ++which) {
            const PlaneMapSettings s = PinnedSettings(which, photo.w, photo.h);
            EXPECT_EQ(Digest(pic.Map(s)), expected[p][which]) << photo.name << " settings " << which;
            for (int limit : {1, 2, 3, 8}) {
                // Pinned before the team is made, so the team is built, used and torn down under
                // the same limit.
                ThreadLimitPin pin(limit);
                OPTeam team;
                EXPECT_EQ(Digest(pic.Map(s, &team)), expected[p][which]) << photo.name << " " << which << " " << limit;
            }
        }
    }
}

TEST(DomainTransform, PinnedOutputOfTwoPhotographs) {
    struct Sigmas {
        float s, r;
    };
    constexpr Sigmas kSigmas[3] = {{4, 0.1f}, {6, 0.12f}, {25, 0.3f}};
    const char* expected[2][3] = {{"d4763589456f67fb8d6f1ed0", "aaedd95433cf16262d7bd9bd", "4576d141dbd6645ee2860e84"},
                                  {"175c7e39e9c4ffcb8716d807", "85adf816cfc83d52f7241046", "cb84dd0dcef2bf6a450ce1a4"}};
    for (int p = 0; p < 2; ++p) {
        const PinnedPhoto& photo = kPinnedPhotos[p];
        const Picture pic = PhotoPlanes(photo.name, photo.w, photo.h);
        for (int k = 0; k < 3; ++k) {
            // The transform overwrites its planes, so each run needs a fresh copy; filtering pic
            // itself would feed one result into the next run.
            Picture plain = pic;
            DomainTransform({&plain.p[0], &plain.p[1], &plain.p[2]}, photo.w, photo.h, nullptr, kSigmas[k].s,
                            kSigmas[k].r);
            EXPECT_EQ(Digest(plain), expected[p][k]) << photo.name << " sigmas " << k;
            for (int limit : {1, 2, 3, 8}) {
                ThreadLimitPin pin(limit);
                OPTeam team;
                Picture t = pic;
                DomainTransform({&t.p[0], &t.p[1], &t.p[2]}, photo.w, photo.h, &team, kSigmas[k].s, kSigmas[k].r);
                EXPECT_EQ(Digest(t), expected[p][k]) << photo.name << " " << k << " " << limit;
            }
        }
    }
}

// The same bytes as the plain loops for any number of planes, sizes that fill no
// group of rows or block of columns evenly, and any team.
TEST(DomainTransform, SameBytesAsThePlainLoops) {
    struct Size {
        int32_t w, h;
    };
    for (const Size size : {Size{1, 1}, Size{7, 5}, Size{65, 33}, Size{131, 78}, Size{200, 3}})
        for (int32_t count = 1; count <= 4; ++count) {
            // The values mix fine noise from 0 to 1 with raised blocks, so that distances differ
            // from pixel to pixel. Pixel (1, 0) of plane 0 is 37 % 29 / 28 = 0.286, plus 0.4
            // because x / 16 and y / 9 are both 0.
            std::vector<FloatPlane> in(size_t(count), FloatPlane(size_t(size.w) * size.h));
            for (int32_t c = 0; c < count; ++c)
                for (int32_t y = 0; y < size.h; ++y)
                    for (int32_t x = 0; x < size.w; ++x)
                        in[c][size_t(y) * size.w + x] =
                            float(((x * 37 + c * 11) ^ (y * 23)) % 29) / 28 + (x / 16 == y / 9 ? 0.4f : 0.0f);
            std::vector<FloatPlane> plain = in;
            std::vector<FloatPlane*> plainPtrs;
            for (FloatPlane& p : plain) plainPtrs.push_back(&p);
            PlainDomainTransform(plainPtrs, size.w, size.h, 7, 0.15f);
            // Limit 0 stands for a run without a team. The pin still gets at least 1, and the team
            // made below is then simply not passed on.
            for (int limit : {0, 3}) {
                ThreadLimitPin pin(std::max(1, limit));
                OPTeam team;
                std::vector<FloatPlane> out = in;
                std::vector<FloatPlane*> ptrs;
                for (FloatPlane& p : out) ptrs.push_back(&p);
                DomainTransform(ptrs, size.w, size.h, limit == 0 ? nullptr : &team, 7, 0.15f);
                for (int32_t c = 0; c < count; ++c)
                    ASSERT_EQ(out[c], plain[c]) << size.w << "x" << size.h << " planes " << count << " plane " << c
                                                << " limit " << limit;
            }
        }
}

TEST(DomainTransform, FlatStaysFlatAndStepsStay) {
    Picture flat(40, 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) flat.Set(x, y, 0.3f, 0.6f, 0.9f);
    Picture f = flat;
    // Equal neighbours differ by exactly 0, and adding 0 times a weight changes nothing, so the
    // result can be compared without a tolerance.
    DomainTransform({&f.p[0], &f.p[1], &f.p[2]}, 40, 30, nullptr, 20, 0.1f);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(f.p[c], flat.p[c]);

    Picture step(40, 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) step.Set(x, y, x < 20 ? 0.0f : 1.0f, x < 20 ? 0.1f : 0.9f, 0.5f);
    // At the step the planes differ by 1 + 0.8 + 0 = 1.8, so the distance is 1 + 200 * 1.8 = 361.
    // Even the widest pass has a sigma of only 17.5, which leaves a weight of about 2e-13 across
    // the edge.
    DomainTransform({&step.p[0], &step.p[1], &step.p[2]}, 40, 30, nullptr, 20, 0.1f);
    for (int y = 0; y < 30; ++y) {
        EXPECT_LT(step.p[0][size_t(y) * 40 + 19], 0.01f);
        EXPECT_GT(step.p[0][size_t(y) * 40 + 20], 0.99f);
        EXPECT_NEAR(step.p[2][size_t(y) * 40 + 20], 0.5f, 1e-6);
    }
}

TEST(DomainTransform, WithoutEdgesItIsThePlainRecursiveBlur) {
    // A range sigma so wide that every distance is 1: one row, one plane.
    const int w = 64;
    FloatPlane row(w);
    std::vector<double> expected(w);
    for (int x = 0; x < w; ++x) row[x] = static_cast<float>(expected[x] = (x == 20 ? 1.0 : 0.0) + (x > 40 ? 0.5 : 0.0));
    // The ratio 6 / 1e12 is lost when added to 1 in float. With a height of 1 there is nothing to
    // filter down the columns, so one row of the reference is enough; it runs in double, hence the
    // tolerance.
    DomainTransform({&row}, w, 1, nullptr, 6, 1e12f);
    expected = PlainRecursive(expected, 6);
    for (int x = 0; x < w; ++x) EXPECT_NEAR(row[x], expected[x], 1e-5) << x;
}

TEST(DomainTransform, SameBytesForEveryTeam) {
    Picture pic(150, 140);
    for (int y = 0; y < 140; ++y)
        for (int x = 0; x < 150; ++x)
            pic.Set(x, y, float((x * 7 + y * 3) % 17) / 17, float((x / 9 + y / 13) % 2), float((x ^ y) & 31) / 31);
    Picture plain = pic;
    DomainTransform({&plain.p[0], &plain.p[1], &plain.p[2]}, 150, 140, nullptr, 9, 0.2f);
    for (int limit : {2, 4, 8, 16}) {
        ThreadLimitPin pin(limit);
        OPTeam team;
        Picture t = pic;
        DomainTransform({&t.p[0], &t.p[1], &t.p[2]}, 150, 140, &team, 9, 0.2f);
        for (int c = 0; c < 3; ++c) EXPECT_EQ(t.p[c], plain.p[c]) << limit;
    }
}

TEST(PlaneMap, UniformPictureIsOnePlane) {
    Picture pic(50, 37);
    for (int y = 0; y < 37; ++y)
        for (int x = 0; x < 50; ++x) pic.Set(x, y, 0.2f, 0.5f, 0.7f);
    PlaneMapSettings s;
    // A cost ceiling of 0 must still let equal neighbours join. The soft blend and the growing
    // floor are switched on to show that they leave an even colour alone.
    s.Cell = 6, s.MaxCost = 0, s.SmoothSigma = 4, s.Soft = 3, s.CenterX = 25, s.CenterY = 18.5f, s.Radius = 31;
    s.Grow = 2;
    const PlaneMap m = pic.Map(s);
    ASSERT_EQ(m.Count, 1);
    for (int32_t l : m.Labels) ASSERT_EQ(l, 0);
    EXPECT_NEAR(m.Mean[0], 0.2f, 1e-6);
    EXPECT_NEAR(m.Mean[1], 0.5f, 1e-6);
    EXPECT_NEAR(m.Mean[2], 0.7f, 1e-6);
}

TEST(PlaneMap, TinyPictureIsOneCluster) {
    Picture pic(2, 3);
    pic.Set(0, 0, 1, 0, 0);
    pic.Set(1, 2, 0, 0, 1);
    PlaneMapSettings s;
    // The cell is larger than the picture, and the negative ceiling rules out merging by cost, so
    // the single plane must come from there being one cluster to begin with.
    s.Cell = 11, s.MaxCost = -1, s.SmoothSigma = 6;
    const PlaneMap m = pic.Map(s);
    ASSERT_EQ(m.Count, 1);
    // One red pixel among six. The mean is that of the input colours, not of the smoothed ones.
    EXPECT_NEAR(m.Mean[0], 1.0f / 6, 1e-6);
    EXPECT_NEAR(m.Mean[2], 1.0f / 6, 1e-6);
}

TEST(PlaneMap, CostCeilingBelowEveryCostKeepsTheSuperpixels) {
    // Sixteen flat squares of 10 x 10, one per grid cell of spacing 10.
    Picture pic(40, 40);
    // As 5 and 16 share no factor, the sixteen squares get sixteen different reds. Square 1 is (5,
    // 12, 3) / 15.
    auto colour = [](int sq, int c) { return float((sq * 5 + c * 7) % 16) / 15; };
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            const int sq = (y / 10) * 4 + x / 10;
            pic.Set(x, y, colour(sq, 0), colour(sq, 1), colour(sq, 2));
        }
    PlaneMapSettings s;
    s.Cell = 10, s.MaxCost = -1, s.SmoothSigma = 2;
    const PlaneMap m = pic.Map(s);
    ASSERT_EQ(m.Count, 16);
    // Numbered in cluster order: square k is plane k.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) ASSERT_EQ(m.Labels[size_t(y) * 40 + x], (y / 10) * 4 + x / 10) << x << "," << y;
    for (int sq = 0; sq < 16; ++sq)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(m.Mean[sq * 3 + c], colour(sq, c), 1e-6);
    // With a generous ceiling the squares merge into fewer planes.
    s.MaxCost = 1000;
    EXPECT_EQ(pic.Map(s).Count, 1);
}

TEST(PlaneMap, PlaneLostToTheModeFilterKeepsItsNumberWithMeanZero) {
    // A grey picture with a short one-pixel red line: the line's clusters merge into
    // one plane, the grey ones (connected around the line) into another; the mode
    // filter gives every line pixel to the grey plane (6 or 7 of 9 neighbours).
    Picture pic(30, 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x) {
            if (x == 16 && y >= 10 && y < 20) pic.Set(x, y, 0.9f, 0.05f, 0.05f);
            else pic.Set(x, y, 0.5f, 0.5f, 0.5f);
        }
    PlaneMapSettings s;
    s.Cell = 3, s.MaxCost = 5, s.SmoothSigma = 1;
    const PlaneMap m = pic.Map(s);
    // The count still includes the plane that lost its pixels, so a number below Count need not
    // occur in Labels.
    ASSERT_EQ(m.Count, 2);
    // The corner pixel is surely grey, and with two planes the other number is 1 minus it; which
    // of them comes first is left open.
    const int32_t grey = m.Labels[0];
    const int32_t red = 1 - grey;
    for (int32_t l : m.Labels) ASSERT_EQ(l, grey);
    // An empty plane has no pixels to average, so its mean must be exactly 0 and not the result of
    // a division by zero.
    for (int c = 0; c < 3; ++c) EXPECT_EQ(m.Mean[red * 3 + c], 0.0f);
    // The grey plane's mean takes in the line's pixels.
    EXPECT_NEAR(m.Mean[grey * 3 + 0], (890 * 0.5 + 10 * 0.9) / 900, 1e-5);
}

TEST(PlaneMap, SameMapForEveryTeam) {
    Picture pic(160, 120);
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x) {
            const float r = 0.5f + 0.4f * std::sin(x * 0.05f) * std::cos(y * 0.07f);
            pic.Set(x, y, r, (x / 40 + y / 30) % 2 ? 0.8f : 0.2f, float((x * y) % 97) / 400 + 0.3f);
        }
    // The size floor, the soft blend and the growth toward the border are all turned on, so that
    // those settings are covered by the comparison too.
    PlaneMapSettings s;
    s.Cell = 9, s.MaxCost = 12, s.MinArea = 400, s.SmoothSigma = 5, s.Soft = 6, s.CenterX = 80, s.CenterY = 60;
    s.Radius = 100, s.Grow = 4;
    const PlaneMap plain = pic.Map(s);
    // With a single plane the labels would agree trivially and the comparison would prove little.
    EXPECT_GT(plain.Count, 1);
    for (int limit : {2, 4, 8, 16}) {
        ThreadLimitPin pin(limit);
        OPTeam team;
        const PlaneMap t = pic.Map(s, &team);
        EXPECT_EQ(t.Count, plain.Count);
        EXPECT_EQ(t.Labels, plain.Labels);
        // Means are compared exactly: float sums gathered in an order that depends on the team
        // would differ in their last bits.
        EXPECT_EQ(t.Mean, plain.Mean);
    }
}
