// The vector lookup kernel against the plain pixel-by-pixel loop: the bytes must be
// the same to the bit for every colour, alpha, table size, domain and intensity.
#include "effects/photolab/cube_lut.h"

#include "gfx/image.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

using namespace tq;

namespace {

// A table of random outputs, some outside 0..1 so that the clamping is reached.
CubeLut RandomTable(int n, uint32_t seed, LUTRGBf lo = {0, 0, 0}, LUTRGBf hi = {1, 1, 1}) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> value(-0.3f, 1.4f);
    auto entries = std::make_shared<std::vector<LUTRGBf>>(size_t(n) * n * n);
    for (LUTRGBf& e : *entries) e = {value(rng), value(rng), value(rng)};
    CubeLut lut;
    lut.size = n;
    lut.entries = entries;
    lut.domainMin = lo;
    lut.domainMax = hi;
    return lut;
}

// Runs both versions over `pixels` in rows of `width` (not a multiple of eight, so
// every row has a tail) and reports the first difference.
void ExpectSameAsPlain(const CubeLutSampler& s, const std::vector<uint32_t>& pixels, const char* what) {
    const int width = 4093;
    std::vector<uint32_t> fast(pixels.size()), plain(pixels.size());
    for (size_t x = 0; x < pixels.size(); x += width) {
        const int count = static_cast<int>(std::min<size_t>(width, pixels.size() - x));
        CubeLutRow(s, pixels.data() + x, fast.data() + x, count);
        CubeLutRowPlain(s, pixels.data() + x, plain.data() + x, count);
    }
    for (size_t i = 0; i < pixels.size(); ++i)
        if (fast[i] != plain[i]) {
            ADD_FAILURE() << what << ": input " << std::hex << pixels[i] << " gives " << fast[i] << ", plain loop "
                          << plain[i];
            return;
        }
}

std::vector<uint32_t> EveryOpaqueColour() {
    std::vector<uint32_t> v(size_t(1) << 24);
    for (uint32_t c = 0; c < v.size(); ++c) v[c] = 0xFF000000u | c;
    return v;
}

// Random premultiplied pixels of every alpha, the edge values of each channel, and
// pixels whose colour exceeds their alpha (as a careless writer may leave them).
std::vector<uint32_t> MixedAlphaSample() {
    std::vector<uint32_t> v;
    const int edges[] = {0, 1, 2, 127, 128, 254, 255};
    for (int a : edges)
        for (int r : edges)
            for (int g : edges)
                for (int b : edges) v.push_back(MakePix(a, r, g, b));
    std::mt19937 rng(7);
    for (int i = 0; i < 1 << 20; ++i) {
        const uint32_t a = rng() % 256;
        const uint32_t bits = rng();
        if (i % 16 == 0) {
            v.push_back(MakePix(a, bits >> 24, (bits >> 16) & 0xFF, (bits >> 8) & 0xFF));
        } else {
            v.push_back(MakePix(a, (bits & 0xFF) * a / 255, ((bits >> 8) & 0xFF) * a / 255, ((bits >> 16) & 0xFF) * a / 255));
        }
    }
    // Runs of opaque and of transparent pixels take the kernel's whole-group shortcuts.
    for (int i = 0; i < 64; ++i) v.push_back(i < 32 ? 0u : 0x00102030u);
    for (int i = 0; i < 64; ++i) v.push_back(MakePix(255, i * 4, 255 - i * 4, i));
    return v;
}

} // namespace

TEST(CubeLutKernel, EveryOpaqueColourMatchesThePlainLoop) {
    const std::vector<uint32_t> all = EveryOpaqueColour();
    const CubeLut lut33 = RandomTable(33, 1);
    ExpectSameAsPlain(MakeCubeLutSampler(lut33, 1.0f), all, "size 33, full");
    ExpectSameAsPlain(MakeCubeLutSampler(lut33, 0.6f), all, "size 33, intensity 0.6");
    // Size 2: the fractions are the bytes / 255 themselves, so equal channels tie.
    ExpectSameAsPlain(MakeCubeLutSampler(RandomTable(2, 2), 1.0f), all, "size 2");
    // Above the padded copy's limit the kernel reads the entries where they are.
    ExpectSameAsPlain(MakeCubeLutSampler(RandomTable(kCubePaddedMaxSize + 2, 16), 0.75f), all, "size 67");
}

TEST(CubeLutKernel, MixedAlphaSizesDomainsAndIntensities) {
    const std::vector<uint32_t> sample = MixedAlphaSample();
    struct Case {
        const char* what;
        CubeLut lut;
        float intensity;
    };
    const Case cases[] = {
        {"size 33", RandomTable(33, 3), 1.0f},
        {"size 33, intensity 0.35", RandomTable(33, 4), 0.35f},
        {"size 33, intensity 0", RandomTable(33, 5), 0.0f},
        {"size 2", RandomTable(2, 6), 0.8f},
        {"size 17", RandomTable(17, 7), 1.0f},
        {"size 64", RandomTable(64, 8), 0.5f},
        {"size 65, the largest with a padded copy", RandomTable(kCubePaddedMaxSize, 13), 1.0f},
        {"size 66, read in place", RandomTable(kCubePaddedMaxSize + 1, 14), 1.0f},
        {"size 120, read in place, intensity 0.4", RandomTable(120, 15), 0.4f},
        {"narrow domain", RandomTable(9, 9, {0.1f, 0.2f, 0.05f}, {0.8f, 0.6f, 0.9f}), 1.0f},
        {"domain wider than 0..1", RandomTable(9, 10, {-0.5f, -0.25f, 0}, {1.5f, 1.25f, 2}), 0.7f},
        {"empty domain", RandomTable(5, 11, {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}), 1.0f},
    };
    for (const Case& c : cases) ExpectSameAsPlain(MakeCubeLutSampler(c.lut, c.intensity), sample, c.what);
}

TEST(CubeLutKernel, ShortRowsAndTails) {
    const CubeLut lut = RandomTable(33, 12);
    const CubeLutSampler s = MakeCubeLutSampler(lut, 0.9f);
    std::vector<uint32_t> src(23);
    for (size_t i = 0; i < src.size(); ++i) src[i] = MakePix(i % 3 ? 255 : 90, 11 * i, 200 - 7 * i, 5 * i);
    for (int count = 0; count <= 23; ++count) {
        std::vector<uint32_t> fast(24, 0xDEADBEEF), plain(24, 0xDEADBEEF);
        CubeLutRow(s, src.data(), fast.data(), count);
        CubeLutRowPlain(s, src.data(), plain.data(), count);
        EXPECT_EQ(fast, plain) << count << " pixels";
        EXPECT_EQ(fast[count], 0xDEADBEEFu) << "written past " << count << " pixels";
    }
}
