// Regression pin: Modern art and the classic styles 600-611 painted on a small crop
// give exactly the bytes they gave when these digests were taken. The digests were
// computed once from the painter as it stood and written in here; they hold no
// meaning of their own. A change that moves one byte of any painting fails here and
// must be meant (then the digests are taken again).
#include "classic_test_pictures.h"
#include "effects/classic/cp_paint.h"
#include "team_pin.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace tq {
namespace {

using namespace classic;

// A 1600 x 1067 photograph and a 120 x 80 crop of it at (610, 380).
const OPImage& DigestWhole() {
    static const OPImage img = ClassicPhoto("coffee.png", 1600, 1067);
    return img;
}
constexpr int kDigestX = 610, kDigestY = 380, kDigestW = 120, kDigestH = 80;

uint64_t Fnv1a(const std::vector<uint8_t>& bytes) {
    uint64_t h = 1469598103934665603ull;
    for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
    return h;
}

uint64_t PaintDigest(int effect) {
    const OPImage& whole = DigestWhole();
    OPImage crop;
    crop.SetSize(kDigestW, kDigestH);
    for (int y = 0; y < kDigestH; ++y)
        std::copy_n(whole.Row(y + kDigestY) + kDigestX * 3, kDigestW * 3, crop.Row(y));
    const CPStyle st = CPStyleForEffect(effect, effect == 601 ? 40 : 30, 60, 50, 50, 50);
    OPImage out;
    CPPaint(crop, out, st, {}, 1600, kDigestX, kDigestY, 1600, 1067, st.Veduta == 2 ? &whole : nullptr);
    EXPECT_EQ(out.Px.size(), size_t(kDigestW * kDigestH * 3));
    return Fnv1a(out.Px);
}

struct DigestCase {
    int Effect;
    uint64_t Digest;
};

const DigestCase kDigests[] = {
    {508, 0x4de596696c19f027ull}, {600, 0x32285d579821bef4ull}, {601, 0xacf686e9a7bd7eacull},
    {602, 0x7c65754376ca299full}, {603, 0xd7d544e209721dcbull}, {604, 0xae617504207e6148ull},
    {605, 0x0850370555c260abull}, {606, 0x46d38cf275aa2dc8ull}, {607, 0xb540dcef9cce5d95ull},
    {608, 0xf3e71fff3c8ad02bull}, {609, 0xb9ac6719f06329bfull}, {610, 0x7a4230ddfbb1aed0ull},
    {611, 0x454dea4d1bced470ull},
};

void CheckDigests(int limit) {
    const ThreadLimitPin pin(limit, 8);
    for (const DigestCase& c : kDigests) {
        const uint64_t d = PaintDigest(c.Effect);
        char text[32];
        std::snprintf(text, sizeof text, "0x%016llxull", static_cast<unsigned long long>(d));
        EXPECT_EQ(d, c.Digest) << "effect " << c.Effect << " thread limit " << limit << " gives " << text;
    }
}

TEST(ClassicDigests, OneThread) { CheckDigests(1); }

TEST(ClassicDigests, EightThreads) { CheckDigests(8); }

} // namespace
} // namespace tq
