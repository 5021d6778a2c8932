/*
 * Reads a float or an int from text that, once trimmed, must be a number to its last character; on
 * failure the caller's value stays untouched.
 */
#include "vector/svg_number_text.h"

#include <charconv>
#include <cmath>

namespace tq {

namespace {

std::string_view Trimmed(std::string_view t) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!t.empty() && space(t.front())) t.remove_prefix(1);
    while (!t.empty() && space(t.back())) t.remove_suffix(1);
    return t;
}

} // namespace

bool SvgTextToFloat(std::string_view text, float& value) {
    std::string_view t = Trimmed(text);
    bool negative = false;
    if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
        // "-.5" goes on as ".5" with negative set, while "+-5" fails the next check because its
        // second sign is still there.
        negative = t.front() == '-';
        t.remove_prefix(1);
    }
    // from_chars takes no sign, no "inf"/"nan" spelled out here and no hex.
    if (t.empty() || !(t.front() == '.' || (t.front() >= '0' && t.front() <= '9'))) return false;
    for (char c : t)
        if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-')) return false;
    float v = 0;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::general);
    // "1.5.2" stops at the second dot, so r.ptr falls short of the end; "1e99" is out of float
    // range and sets r.ec.
    if (r.ec != std::errc() || r.ptr != t.data() + t.size() || !std::isfinite(v)) return false;
    value = negative ? -v : v;
    return true;
}

float SvgTextToFloatOr(std::string_view text, float fallback) {
    float v = 0;
    return SvgTextToFloat(text, v) ? v : fallback;
}

bool SvgTextToInt(std::string_view text, int& value) {
    std::string_view t = Trimmed(text);
    // For integers from_chars reads a minus itself but rejects a plus.
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    if (t.empty()) return false;
    int v = 0;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    // "12.5" stops at the dot and fails, as does a number too large for int.
    if (r.ec != std::errc() || r.ptr != t.data() + t.size()) return false;
    value = v;
    return true;
}

} // namespace tq
