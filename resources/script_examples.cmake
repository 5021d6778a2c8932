# The example scripts (resources/scripts), packed at build time into one ZIP archive
# with the scripts at its root in list order and embedded as
# ":/scripts/TINTORAMIQUE_SCRIPTS". The script editor lists them in this order.
set(TQ_SCRIPT_EXAMPLES
    Abstract_Line_Poster.tqs
    Abstract_Portrait.tqs
    Ballpoint_and_crosshatch.tqs
    Banknote_Engraving.tqs
    Circles_with_contours.tqs
    Comic_book.tqs
    Enhanced_Color_Pencil_Sketch.tqs
    Enhanced_Watercolor.tqs
    Cloisara_Cloisonne.tqs
    Gouache_and_Brushstrokes.tqs
    Quietane_Fifties.tqs
    Ink_and_Wash.tqs
    Modern_Art_Gallery.tqs
    Lumisse_Morning_Glow.tqs
    Mosaic_with_contours.tqs
    Oil_over_Drawing.tqs
    Paint_on_sketch.tqs
    Palette_Knife_Abstract.tqs
    Pencil_blend.tqs
    Photo_Enhancer.tqs
    Post_Impressionist.tqs
    Pseudo_HDR.tqs
    Umbrelle_Chiaroscuro.tqs
    Floutine_Garden_Party.tqs
    Brisquet_Bravura.tqs
    Super_Pastel.tqs
    Super_Smooth.tqs
    Triangles_with_contours.tqs
    Triple_Watercolor.tqs
    Truchet_Tiles_Mosaic.tqs
    Brumaro_Golden_Haze.tqs
    Swirlane_Impasto.tqs
    Swirlane_Palette.tqs
    Vector_Poster.tqs
    Vector_with_contours.tqs
    Watercolor_and_Gouache.tqs
)
tq_pack_zip_resource(script_examples_archive TINTORAMIQUE_SCRIPTS scripts ${CMAKE_CURRENT_LIST_DIR}/scripts
                     "Packing the example scripts" FILES ${TQ_SCRIPT_EXAMPLES})
