// The city-view painter's reference colours: 1,400 sky, 800 water and 2,400 building
// and ground colours as R, G, B byte triples, in this order (13,800 bytes). Each set
// starts with four fixed colours and draws the rest from a fixed seed around a few
// hues of its kind; the draws are kept inside the set's luma range and moved so
// that the set's mean lands on its target. Plain loops: every build writes the same
// bytes.
#include "resources/generator/pictures.h"
#include "resources/generator/plane.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace gen {

namespace {

using Colour = std::array<float, 3>;

struct Hue {
    Colour centre;
    float weight;   // share of the draws
    float light;    // spread of the brightness
    float tint;     // spread of each channel apart
};

struct Set {
    const char* name;
    int count;
    Colour mean;
    float lumaLo, lumaHi;
    std::array<Colour, 4> first;
    std::vector<Hue> hues;
    bool skyRule;   // blue above red + 10 for all but a few
};

float Luma(const Colour& c) { return 0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2]; }

bool Fits(const Set& s, const Colour& c, bool bluish) {
    for (float v : c)
        if (v < 0 || v > 255) return false;
    const float l = Luma(c);
    if (l < s.lumaLo + 1 || l > s.lumaHi - 1) return false;
    if (s.skyRule) return bluish ? c[2] > c[0] + 12 : c[2] <= c[0] + 8;
    return true;
}

Colour Draw(const Set& s, Rng& rng, bool bluish) {
    float pick = rng.Uniform(), total = 0;
    for (const Hue& h : s.hues) total += h.weight;
    const Hue* hue = &s.hues.back();
    for (const Hue& h : s.hues) {
        pick -= h.weight / total;
        if (pick < 0) {
            hue = &h;
            break;
        }
    }
    const float light = hue->light * rng.Gauss();
    Colour c;
    for (int k = 0; k < 3; ++k) c[k] = hue->centre[k] + light + hue->tint * rng.Gauss();
    if (s.skyRule && !bluish) {
        // A grey-blue whose blue hardly leads the red.
        const float m = (c[0] + c[2]) / 2;
        c[0] = m + rng.Range(-2, 2), c[2] = m + rng.Range(-2, 2);
    }
    return c;
}

std::vector<Colour> MakeSet(const Set& s) {
    Rng rng(SeedOf("CITYREF", static_cast<uint64_t>(s.count)));
    std::vector<Colour> out(s.first.begin(), s.first.end());
    const int fixed = 4;
    // Sky: 6 % of the drawn colours are the grey-blues that break the blue rule.
    auto bluishAt = [&](int i) { return !s.skyRule || (i * 97 + 13) % 100 >= 6; };
    for (int i = fixed; i < s.count; ++i) {
        Colour c;
        do c = Draw(s, rng, bluishAt(i));
        while (!Fits(s, c, bluishAt(i)));
        out.push_back(c);
    }
    // Move the drawn colours so that the mean meets the target; a colour the shift
    // would push out of the set's range is drawn again, and the shift is repeated.
    for (int round = 0; round < 40; ++round) {
        Colour sum{0, 0, 0};
        for (const Colour& c : out)
            for (int k = 0; k < 3; ++k) sum[k] += c[k];
        Colour shift;
        float worst = 0;
        for (int k = 0; k < 3; ++k) {
            const float m = sum[k] / float(s.count);
            shift[k] = (s.mean[k] - m) * float(s.count) / float(s.count - fixed);
            worst = std::max(worst, std::fabs(s.mean[k] - m));
        }
        if (worst < 0.25f) break;
        for (int i = fixed; i < s.count; ++i) {
            Colour c = out[size_t(i)];
            for (int k = 0; k < 3; ++k) c[k] += shift[k];
            if (Fits(s, c, bluishAt(i))) out[size_t(i)] = c;
        }
    }
    return out;
}

} // namespace

QByteArray CityViewReferenceBank() {
    const Set sets[] = {
        {"sky", 1400, {157, 185, 200}, 139, 227,
         {{{140, 168, 186}, {183, 203, 207}, {147, 184, 211}, {155, 182, 203}}},
         {{{150, 182, 206}, 0.45f, 14, 5}, {{170, 192, 205}, 0.3f, 12, 5}, {{138, 165, 188}, 0.25f, 10, 6}},
         true},
        {"water", 800, {103, 124, 110}, 69, 173,
         {{{98, 120, 112}, {115, 138, 137}, {126, 151, 150}, {124, 145, 116}}},
         {{{100, 122, 108}, 0.5f, 16, 6}, {{88, 108, 96}, 0.25f, 12, 5}, {{118, 140, 128}, 0.25f, 12, 6}},
         false},
        {"rest", 2400, {98, 86, 57}, 10, 204,
         {{{57, 78, 48}, {102, 66, 7}, {157, 80, 27}, {53, 28, 7}}},
         {{{168, 130, 70}, 0.22f, 22, 8},    // ochres
          {{105, 72, 42}, 0.26f, 18, 7},     // browns
          {{150, 72, 48}, 0.18f, 16, 7},     // brick reds
          {{52, 72, 44}, 0.16f, 12, 6},      // dark greens
          {{44, 36, 28}, 0.18f, 10, 4}},     // shade
         false},
    };
    QByteArray bank;
    bank.reserve(13800);
    for (const Set& s : sets)
        for (const Colour& c : MakeSet(s))
            for (float v : c)
                bank.append(static_cast<char>(static_cast<int>(std::nearbyint(std::clamp(v, 0.0f, 255.0f)))));
    return bank;
}

} // namespace gen
