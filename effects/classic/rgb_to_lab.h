#pragma once
// CIE L*a*b* (D65 white) of an RGB triple taken as it comes (no linearisation here),
// with the fast cube root the classic painters use.
namespace tq::classic {

void RGBToLab(float r, float g, float b, float& l, float& a, float& bb);

} // namespace tq::classic
