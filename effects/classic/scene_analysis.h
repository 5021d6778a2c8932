#pragma once
// The painter's scene analysis: the skin map, the graded scene the strokes take
// their colours from (smoothed keeping its edges or made into flat planes, with the
// city view's grade and the light split), the importance map, the direction field,
// and the byte forms of these maps kept at full size.
namespace tq::classic {

class Painter;

class SceneAnalysis {
public:
    explicit SceneAnalysis(Painter& painter) : painter_(painter) {}

    // The analysis of the painter's source planes: scene, importance, direction field
    // and, for the city view, its salience plane.
    void Analyse();
    // The maps' byte forms; releases the float planes.
    void Shrink();

private:
    void BuildScene();
    void BuildImportance();
    // The plane scene: the picture segmented into flat planes of colour.
    void BuildPlanes();

    Painter& painter_;
};

} // namespace tq::classic
