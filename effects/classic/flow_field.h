#pragma once
// The painter's direction field: a structure tensor of the source luma smoothed at
// two scales, a weak default direction where the picture is flat, optional noise
// vortex and swirl, and its byte form (0..255 for 0..pi).
namespace tq::classic {

class Painter;

class FlowField {
public:
    explicit FlowField(Painter& painter) : painter_(painter) {}

    // The field as cosine and sine planes (FlowC, FlowS) of the analysed picture.
    void BuildFlow();
    // Its byte form Dir, from FlowC and FlowS.
    void MakeDir();

private:
    Painter& painter_;
};

} // namespace tq::classic
