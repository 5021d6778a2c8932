// The built-in reference of the script language: one English text, lines separated
// by line feeds. Its layout is read by the reference panel: a section heading is
// underlined by "-" of its own length, a syntax line starts unindented with its command
// word, explanation and "Example:" lines are indented, "#" starts a comment.
#include "scripting/script_reference_text.h"

namespace tq {

QString ScriptReferenceSourceText() {
    // The raw string keeps quotes, backslashes and parentheses as typed, so paths such as
    // "C:\Tiles\my set.tqt" need no escaping; only the closing parenthesis followed by REFERENCE
    // and a quote ends it. The title follows the opening parenthesis directly, since a line break
    // there would add an empty first line. Indentation is part of the content: moving a line to
    // column 0 can turn it into a command for ClassifyReferenceLine if its first word is in
    // capitals, which is why the second line of the TRUCHET_TILE syntax is indented. The static is
    // decoded from UTF-8 once, on the first call.
    static const QString text = QString::fromUtf8(R"REFERENCE(TINTORAMIQUE SCRIPT REFERENCE
==============================


COMMENTS
--------
Lines starting with "#" are ignored, and so are empty lines: use them
to say what a script does and why.

  # This is a comment


IMAGE PIPELINE
--------------
RESET
  The next effect takes its colours from the source photo again, while
  the current result stays the canvas it paints on. An effect after
  RESET and NOCLEAR therefore paints over the work so far; RESET
  followed by CLEAR starts again from a blank canvas. To replace the
  working image itself by the source photo, use "LOAD src" instead.

  Example:  RESET

CLEAR
  Erases the canvas to white before the next effect.

  Example:  CLEAR

NOCLEAR
  Keeps the current pixels: the next effect paints over them, which
  gives a layered look.

  Example:  NOCLEAR

CONTOUR ON [<#RRGGBB>] | CONTOUR OFF
  Outlines around the shapes of the Mosaic, Circles and Triangles
  effects. The colour is optional and black by default; eight hex
  digits (#AARRGGBB) set its opacity as well.

  Example:  CONTOUR ON #F03510
  Example:  CONTOUR ON #80F03510
  Example:  CONTOUR OFF

ENHANCE
  Enhances the working image automatically: auto levels, an S-curve
  contrast, and protection of colours and highlights. No parameters.

  Example:  ENHANCE

CANVAS [<#RRGGBB>]
  The result becomes a plain area of the colour (white by default), as
  large as the source. Put NOCLEAR before the next effect so that it
  paints on this canvas.

  Example:  CANVAS #F5EEDC

SEED <n> | AUTO
  Fixes the random seed of the effects that follow, so that the script
  gives the same picture on every run; AUTO gives each effect its own
  seed again. The choice ends with the script.

  Example:  SEED 1234


EFFECTS
-------
EFFECT <id> <P1> <P2> <P3> <P4> <P5>
  Runs an effect. <id> is its number or its name from the table below;
  P1 to P5 are the values of its five sliders, 0-100. The Insert button
  "Effect (current)" writes this line with the current settings.

  Example:  EFFECT 300 30 40 40 100 20
  Example:  EFFECT Watercolor 30 40 40 100 20

  PENCIL SKETCH       PAINTING
  100 PencilSketch1   300 Watercolor
  101 PencilSketch2   301 Watercolor2
  102 PencilSketch3   302 OilPastel
  103 Crosshatch      303 WatercolorSplashes
  104 Crosshatch2     304 ImpastoBrushstrokes
  PEN & INK           305 Brushstrokes2
  200 BlackAndWhite   306 SmoothPainting
  201 Stippling       307 StochasticPainting
  202 FeltTipPen      308 GouachePainting
  203 ComicPrint      309 PaletteKnife
  204 BallpointPen    310 Impressionist
                      311 Watercolor3
                      312 Brushstrokes3

  STYLIZE             PHOTO LAB
  500 Mosaic          400 OrtonFilter
  501 Cartoon         401 Adjustments
  502 Circles         402 VintageSepia
  503 Triangles       403 RetroFilm
  504 TruchetTiles    404 LUTs
  505 Vectorize       405 Denoise
  506 LineHalftone    406 PaletteTransfer
  507 Abstract
  508 ModernArt

  CLASSIC PAINTERS
  600 ClassicOil      605 Umbrelle
  601 Swirlane        606 Brisquet
  602 Lumisse         607 Brumaro
  603 Planaro         608 Cloisara
  604 Pointelle       609 Floutine
  610 Quietane        611 Vedutano


SLOTS (save/load intermediate results)
--------------------------------------
SAVE <slot>
  Saves the working image into the slot of that name.

  Example:  SAVE myslot

LOAD <slot>
  Replaces the working image by the picture of the slot. The slot "src"
  holds the source photo.

  Example:  LOAD myslot

SWAP
  Exchanges the source and the result.

  Example:  SWAP


BLENDING
--------
BLEND <slot> <opacity> [<mode>]
  Blends the picture of a slot into the working image. The opacity,
  0-100, is the weight of the slot: 25 gives 25 % slot and 75 % working
  image, 100 replaces the working image in normal mode.
  Modes: normal (the default), multiply, screen, overlay, darken,
  lighten, softlight, hardlight, difference.

  Example:  BLEND myslot 50
  Example:  BLEND myslot 100 multiply


TEXTURE
-------
TEXTURE [#N] [<strength> <scale>]
  Lays a texture over the image. #N is its place in the texture
  selector, the first being #0. Values left out take the current
  settings. The scale is a number such as 0.5, 1 or 2.

  Example:  TEXTURE #2 30 1
  Example:  TEXTURE #0 50 0.5


FRAMES
------
FRAME [#N] [<margin> [<color>]]
  Puts a frame around the image. #N is its place in the frame selector,
  the first being #0; the margin is in pixels, the colour is written
  #AARRGGBB. Values left out take the current settings.

  Example:  FRAME #3 20 #FFFFFFFF

FRAME brushstrokes <width> [<color>] [brush=<N>]
  A frame painted with brushstrokes: its width in pixels, its colour,
  and the brush size brush=N (10-200, 40 by default).

  Example:  FRAME brushstrokes 20 #FFFFFFFF
  Example:  FRAME brushstrokes 40 #FFF5F0E6 brush=50


TEXT
----
FONT <name> <size> [<style>] [<color>]
  Sets the font of the TEXT commands that follow, until the next FONT.
  Quote a name that holds blanks. The size is in points, the style one
  of regular, bold, italic and bolditalic, the colour #AARRGGBB.

  Example:  FONT Georgia 24 italic #FFFFFFFF
  Example:  FONT "Times New Roman" 36 bold #FF000000

TEXT <x> <y> '<string>' [options]
  Writes a text. Its position is in pixels or in percent; percentages
  push the text inward: 1% 1% is near the top left corner, 99% 99% near
  the bottom right one and 50% 50% in the middle. Options for this one
  TEXT command only: size=N, color=HEX, font=NAME, style=STYLE and
  shadow=on|off.

  Example:  TEXT 50% 98% 'My Art' shadow=on
  Example:  TEXT 20 20 "Hello" size=48 color=#FFFF0000

WATERMARK <x> <y> '<image file>' [width=<w>] [alpha=<a>]
  Stamps an image file, placed like a text (pixel coordinates give its
  top left corner). width=N in pixels or N% of the image width, the
  aspect kept and resized in high quality; by default 25% of the image
  width, and never enlarged beyond the file's own size. alpha=N or N%,
  from 0 (invisible) to 100 (opaque, the default).

  Example:  WATERMARK 99% 99% "C:\Pictures\logo.png" width=20% alpha=80%


RESIZE
------
RESIZE <width> <height>
  Resizes the image in high quality, in pixels or in percent of its
  current size.

  Example:  RESIZE 1920 1080
  Example:  RESIZE 50% 50%


LUT FILE
--------
LUT_FILE <filepath>
  The .cube file that later "EFFECT 404" commands apply. Quote the path
  when it holds blanks.

  Example:  LUT_FILE "C:\My LUTs\warm.cube"

LUT_EMBEDDED <name>
  One of the built-in LUTs, by its name without ".cube"; without a name
  the first one available. The built-in LUTs are:
    Architecture, Blues, Cinematic, Cinematic saturation, Cyan skies,
    Film print, Film tone 1, Film tone 2, Golden hour, HDR, HDR natural,
    Kodachrome, Monochrome artistic, Monochrome balanced,
    Monochrome vintage, Portrait, Rich colors, Vibrant light.

  Example:  LUT_EMBEDDED HDR
  Example:  LUT_EMBEDDED Golden hour


PALETTE TRANSFER
----------------
PALETTE_FILE <filepath>
  The reference picture whose colours later "EFFECT 406" commands give
  to the image. The sliders of 406 are: intensity, number of colors,
  color distribution, light and shadow, saturation.

  Example:  PALETTE_FILE "C:\Pictures\sunset.jpg"

PALETTE_EMBEDDED
  The built-in reference picture, which is also used when no picture
  was chosen.

  Example:  PALETTE_EMBEDDED


TRUCHET TILES
-------------
The five sliders of effect 504 say how the tiles are laid; the tile
gives their shape.

TRUCHET_SET <filepath>
  Loads a tile-set file (.tqt, saved by the "Save tile set" button of
  the tile selector) and selects its first tile.

  Example:  TRUCHET_SET "C:\Tiles\my set.tqt"

TRUCHET_TILE #N
  Selects the Nth tile of the last set loaded, the first being #1, in
  the order the selector showed when the file was saved.

  Example:  TRUCHET_TILE #3

TRUCHET_TILE <family> <bands> <weight>
             <curve> <fill> <jitter> [<seed>]
  Describes a tile: bands 1-8, weight 0-100, curve 0 straight, 46
  circular arc, 100 over-bowed, fill 0-100, jitter from 0 upright to
  100 free quarter turns, and an optional seed. With effect 504
  selected, the Insert button "Effect (current)" writes the current
  tile. Families: Triangles, Diagonals, Arcs, Multi-arcs, Waves,
  Petals, Sawtooth, Chevrons, Hatching, Weave, Beads, Steps, Spirals,
  Rings, Pinwheel, Scales, Fans.

  Example:  TRUCHET_TILE Arcs 2 12 46 0 100
  Example:  TRUCHET_TILE Waves 3 8 60 0 100 7


VECTORIZE (SVG EXPORT)
----------------------
Effect 505 (Vectorize) traces the image into vector shapes. Its
sliders: P1 number of colours (2-64), P2 smoothing pre-filter, P3
minimum detail size, P4 contour simplification, P5 curvature (0
polygonal, 100 flowing).

The result can be saved as SVG only while Vectorize is the last step
that changes the image: a later EFFECT, TEXT, FRAME, TEXTURE, BLEND
or LOAD drops the vector shapes, and RESIZE redraws them at the new
size. In a batch, a script that leaves vector shapes is saved as .svg
whatever the format of the source.

SVG PATHS [<#RRGGBB>] [<width>] | SVG FILLS
  The same choice as the "Contours only (SVG)" switch of the Vectorize
  panel, which the command moves too; put it before the EFFECT line.
  PATHS draws hollow outlines without a background, in one colour when
  given and with a width (1 by default); FILLS, the default, draws
  filled shapes. For fills and outlines together, trace twice: PATHS
  into a slot, then FILLS, and BLEND the slot over it (see the example
  script "Vector with contours").

  Example:  SVG PATHS #000000 2
  Example:  SVG FILLS

ANTIALIASING ON | OFF
  Takes the place of the Advanced setting "Antialiasing when saving SVG
  vector images": ON (the default) gives smooth edges, OFF hard pixel
  edges (the SVG then asks its viewer for "crispEdges" through its
  shape-rendering attribute). It is read when the picture is saved and
  lasts until the program closes or the Advanced settings are
  confirmed again; it is not remembered.

  Example:  ANTIALIASING OFF


COLORS
------
Colours are written #AARRGGBB: alpha, red, green and blue in two hex
digits each.
  #FFFFFFFF  opaque white
  #FF000000  opaque black
  #80FF0000  50 % transparent red
  #AAFFFFFF  semi-transparent white


FULL EXAMPLE
------------
# Apply watercolor, save, then blend with
# a second effect for a mixed look
RESET
EFFECT 300 30 40 40 100 20
SAVE myslot
RESET
NOCLEAR
EFFECT 301 90 20 55 20 55
BLEND myslot 50
FONT Arial 24 bold #FFFFFFFF
TEXT 50% 98% 'My Art' shadow=on
FRAME brushstrokes 20 #FFFFFFFF
TEXTURE #2 30 1)REFERENCE");
    // The copy returned shares its data with the static string, and a caller that changes its own
    // copy leaves the static one as it was. The text ends without a line feed, so splitting it
    // gives no empty line after the last example command.
    return text;
}

} // namespace tq
