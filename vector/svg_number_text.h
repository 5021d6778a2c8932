#pragma once
// Number text of the SVG readers under invariant formatting: optional sign, digits
// with an optional full stop, optional exponent; surrounding white space allowed.
#include <string_view>

namespace tq {

// True and `value` when all of `text` (trimmed) is one number that fits a float.
bool SvgTextToFloat(std::string_view text, float& value);
// The number, or `fallback` when `text` is not one.
float SvgTextToFloatOr(std::string_view text, float fallback);
// True and `value` when all of `text` (trimmed) is a decimal integer that fits an int.
bool SvgTextToInt(std::string_view text, int& value);

} // namespace tq
