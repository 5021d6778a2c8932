#pragma once
// The city-view painter's reference colours, read once from the embedded "CITYREF":
// 1,400 sky, 800 water and 2,400 building and ground colours as R, G, B byte
// triples, in this order, one reference of 4,600 colours.
#include <cstdint>
#include <vector>

namespace tq::classic {

constexpr int32_t kCitySkyColours = 1400;
constexpr int32_t kCityWaterColours = 800;
constexpr int32_t kCityRestColours = 2400;
constexpr int32_t kCityReferenceBytes = 3 * (kCitySkyColours + kCityWaterColours + kCityRestColours);

// The 13,800 bytes (any thread; read on the first call). A resource that cannot be
// read or has another size throws "Classic Painters: bad city-view colours".
const std::vector<uint8_t>& CityViewReference();

} // namespace tq::classic
