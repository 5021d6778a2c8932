#pragma once
// The program's built-in pictures, each made from code by the generator.
#include <QByteArray>
#include <QImage>
#include <QString>
#include <vector>

namespace gen {

// Surfaces (opaque). Tileable ones repeat seamlessly in both directions.
QImage CanvasTexture(int w, int h);            // primed cotton canvas, plain weave
QImage PaperTexture(int w, int h);             // drawing paper: tooth, formation, fibres
QImage ImpastoTexture(int w, int h);           // thick ridged paint
QImage WatercolorPaperTexture(int w, int h, uint64_t seed);  // cold-pressed paper
QImage CardboardTexture(int w, int h);         // kraft board with fibres and flutes
QImage FabricTexture(int w, int h);            // coarse linen weave with slubs and gaps
QImage PencilGrainTexture(int w, int h);       // grey ramp (x / 2) with pencil grain rows
QImage OldFilmTexture(int w, int h);           // grain, scratches, dust and hairs

// Brush tips: black with the mark in alpha, unless said otherwise.
QImage BristleAtlas(int w, int h, int count);      // flat-brush strokes, 256 cells
QImage PastelAtlas(int w, int h, int count);       // grainy oil-pastel strokes, 256 cells
QImage WatercolorAtlas(int w, int h, int count);   // blots with dark rims, 256 cells
QImage TemplateSheet(int w, int h);                // dark-grey strokes on white, 250 cells
QImage BristleTip(int w, int h, uint64_t seed);    // bristle footprint for stamping

// Frames: opaque moulding around a fully transparent opening.
QImage Frame(int style, int w, int h);

// Colour looks: the names of the built-in .cube tables in archive order, and the
// .cube text of look `look` (an index into the names) with `size` entries a side.
const std::vector<QString>& LutNames();
QByteArray CubeLook(int look, int size);

// The palette transfer's reference picture: colourful, opaque.
QImage PaletteReference(int w, int h);

// The raw banks of the old-painting renderers, byte for byte as they are embedded:
// five brush records (width, height as 32-bit little-endian, then 4-byte pixels:
// shade in bytes 0-2, coverage in byte 3); the 250 x 250 blot, the 1024 x 768 paper
// and the paper's mean grey; the zlib stream of 38 stroke maps of 250 x 250 bytes.
QByteArray OldBrushesBank();
QByteArray WatercolorBank();
QByteArray Painting7Bank();

// The classic painters' paint tiles: "CPPT", the tile count 16, width 512 and height
// 128 as 32-bit little-endian, then 16 x 512 x 128 signed bytes, row-major.
QByteArray ClassicPaintTilesBank();

// The city-view painter's reference colours: 1,400 sky, 800 water and 2,400 building
// and ground colours, R, G, B bytes each, in this order (13,800 bytes).
QByteArray CityViewReferenceBank();

} // namespace gen
