// The pencil strokes effect (101) on the test photographs under fixed seeds: the
// drawings and the generator's final state are pinned, so that work saved on pictures
// where nearly every try is rejected cannot change what photographs get.
#include "effects/drawing/drawing_effects.h"
#include "effects/drawing/pencil_strokes_effect.h"
#include "effects/effect_test_pictures.h"
#include "gfx/image.h"
#include "gfx/random.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>

#include <array>

using namespace tq;
using tq::testing::Photo;

namespace {

// SHA-1 of the picture's pixel rows (width x 4 bytes each, no padding), in hex.
std::string PixelHash(const QImage& img) {
    QCryptographicHash h(QCryptographicHash::Sha1);
    for (int y = 0; y < img.height(); ++y)
        h.addData(QByteArrayView(reinterpret_cast<const char*>(ConstRow(img, y)), img.width() * 4));
    return h.result().toHex().toStdString();
}

struct Reference {
    const char* photo;
    int width;
    std::array<int, 5> p;
    bool preview;
    uint32_t seed;
    const char* hash;     // of the drawing
    uint32_t seedAfter;   // the generator's state after the run
};

// Recorded from the search before it learnt to stop early on pictures it cannot improve.
const Reference kReferences[] = {
    {"coffee.png", 300, {5, 20, 40, 0, 50}, false, 1, "4424612aaf231cc405f28d59cdd9b176a708890e", 540012322u},
    {"coffee.png", 300, {0, 10, 100, 30, 100}, true, 2, "935b7714ec655c362ead6c0b10522e1685452671", 3538741072u},
    {"astronaut.png", 256, {10, 30, 60, 0, 20}, false, 3, "b69e7f800c84c01fa9397b37cc0713637f90f92a", 2788417230u},
    {"camera.png", 256, {2, 8, 30, 0, 100}, false, 4, "f186c6d6dfc18f8e4951448b2f1eb18f03f6fd68", 2126832489u},
    {"chelsea.png", 300, {20, 40, 100, 60, 60}, true, 5, "5dcd96e64161c1b7953225efe4dcb36d3aabd220", 3104218120u},
    {"page.png", 384, {3, 15, 50, 0, 50}, false, 6, "8344be7e1bbe4878d5e559ef6a0a88fa41c19776", 3823070198u},
    {"page.png", 384, {0, 5, 100, 0, 0}, true, 7, "6c8b77497fccd1d9da753e87cd4c9fa2144df597", 3059828859u},
    {"coffee.png", 400, {5, 20, 100, 0, 100}, false, 8, "2385689f08fea3ceab9ac6a37913eec105b90e2f", 1024165850u},
    {"camera.png", 400, {0, 30, 80, 0, 0}, false, 9, "49ed430cabfb9081aeca87d046b4467bac5b2bcc", 798349641u},
    {"page.png", 384, {10, 40, 100, 50, 80}, false, 10, "ae812e7b045532b8875ea8e7e3753533f1ed491d", 3278134152u},
};

} // namespace

TEST(PencilStrokesReference, PhotographsKeepTheirDrawings) {
    for (const Reference& r : kReferences) {
        const SharedPicture src = Photo(r.photo, r.width);
        QImage dest = MakeSurface(src->width(), src->height());
        SetRandSeed(r.seed);
        Pencil6(src, dest, r.p[0], r.p[1], r.p[2], r.p[3], r.p[4], r.preview);
        const std::string hash = PixelHash(dest);
        const uint32_t after = GetRandSeed();
        EXPECT_EQ(hash, r.hash) << r.photo << " seed " << r.seed;
        EXPECT_EQ(after, r.seedAfter) << r.photo << " seed " << r.seed;
    }
}
