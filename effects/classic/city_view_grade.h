#pragma once
// The city view's preparation of the scene: its grade toward the city-view colouring
// (levels, colour lattice, darker orange reds, a hue-dependent saturation limit,
// yellower greens, deeper shadows; also the sky and water planes) and its salience
// plane of crisp tonal edges, which makes the driver run the fine stage; and the
// figures of both that do not need a painter.
#include <cstdint>

namespace tq::classic {

class Painter;

class CityViewGrade {
public:
    explicit CityViewGrade(Painter& painter) : painter_(painter) {}

    // Grades the painter's scene planes in place.
    void Veduta2Grade();
    // The salience plane SalP of the analysed picture.
    void Veduta2Regions();

private:
    Painter& painter_;
};

// The saturation limit at hue `degrees` (0..360) before the style's cap: the table
// of every 15 degrees, interpolated.
float CityHueSatLimit(float degrees);
// The salience plane's step across the blurred luma for scale unit u: max(1, Round(2u)).
int32_t CitySalienceStep(float u);

} // namespace tq::classic
