# The built-in pictures: made at build time by our own generator (resources/generator),
# then embedded under ":/pictures/". Nothing generated is kept in the repository.
#
# The pictures are tens of megabytes, which rcc's usual C++ array output turns into
# a file that takes minutes to compile. rcc's two-pass mode avoids that: pass 1 emits
# a small C++ file with a placeholder array, which is compiled as usual; pass 2
# copies the data into the compiled object.

add_executable(tq_picture_generator
  ${CMAKE_CURRENT_SOURCE_DIR}/generator/generator_main.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/generator/plane.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/generator/textures.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/generator/brush_tips.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/generator/frames.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/generator/luts.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/generator/palette_reference.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/generator/old_painting_banks.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/generator/classic_paint_tiles.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/generator/city_view_reference.cpp)
target_include_directories(tq_picture_generator PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(tq_picture_generator PRIVATE Qt6::Gui PkgConfig::LIBZIP ZLIB::ZLIB Threads::Threads)
set_target_properties(tq_picture_generator PROPERTIES AUTOMOC OFF AUTORCC OFF)

set(TQ_PICTURES_DIR ${CMAKE_CURRENT_BINARY_DIR}/pictures)
set(TQ_PICTURE_NAMES
  TINTORAMIQUE_IMAGES
  DefaultBrushes.png WatercolorBrushes.png PastelBrushes.png TemplateMatchingBrushes.png
  PaintBrushSim.png PaintBrushSim2.png PaintBrushSim3.png
  frames/1.png frames/2.png frames/3.png frames/4.png frames/5.png
  frames/6.png frames/7.png frames/8.png frames/9.png)
list(APPEND TQ_PICTURE_NAMES TINTORAMIQUE_LUTS PALETTEREF.png)
# The old-painting renderers' raw banks.
list(APPEND TQ_PICTURE_NAMES TINTORAMIQUE_OLDBRUSHES TINTORAMIQUE_WATERCOLOR1 TINTORAMIQUE_PAINTING7)
# The classic painters' paint tiles.
list(APPEND TQ_PICTURE_NAMES CPPAINT)
# The city-view painter's reference colours.
list(APPEND TQ_PICTURE_NAMES CITYREF)
set(TQ_PICTURE_FILES "")
set(TQ_PICTURES_QRC_BODY "")
foreach(name ${TQ_PICTURE_NAMES})
  list(APPEND TQ_PICTURE_FILES ${TQ_PICTURES_DIR}/${name})
  string(APPEND TQ_PICTURES_QRC_BODY "    <file alias=\"${name}\">${TQ_PICTURES_DIR}/${name}</file>\n")
endforeach()
set_source_files_properties(${TQ_PICTURE_FILES} PROPERTIES GENERATED TRUE)

add_custom_command(
  OUTPUT ${TQ_PICTURE_FILES}
  COMMAND tq_picture_generator ${TQ_PICTURES_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/coffee.png
  DEPENDS tq_picture_generator ${CMAKE_CURRENT_SOURCE_DIR}/coffee.png
  COMMENT "Making the built-in pictures"
  VERBATIM)

set(TQ_PICTURES_QRC ${CMAKE_CURRENT_BINARY_DIR}/tq_pictures.qrc)
file(CONFIGURE OUTPUT ${TQ_PICTURES_QRC} CONTENT
  "<RCC>\n  <qresource prefix=\"/pictures\">\n${TQ_PICTURES_QRC_BODY}  </qresource>\n</RCC>\n")

set(TQ_PICTURES_PASS1 ${CMAKE_CURRENT_BINARY_DIR}/qrc_tq_pictures_pass1.cpp)
add_custom_command(
  OUTPUT ${TQ_PICTURES_PASS1}
  COMMAND Qt6::rcc --no-compress --name tq_pictures --pass 1 -o ${TQ_PICTURES_PASS1} ${TQ_PICTURES_QRC}
  DEPENDS ${TQ_PICTURES_QRC} ${TQ_PICTURE_FILES} Qt6::rcc
  COMMENT "Embedding the built-in pictures (pass 1)"
  VERBATIM)
add_library(tq_pictures_pass1 OBJECT ${TQ_PICTURES_PASS1})
target_link_libraries(tq_pictures_pass1 PRIVATE Qt6::Core)
set_target_properties(tq_pictures_pass1 PROPERTIES AUTOMOC OFF AUTORCC OFF)

set(TQ_PICTURES_OBJECT ${CMAKE_CURRENT_BINARY_DIR}/qrc_tq_pictures${CMAKE_CXX_OUTPUT_EXTENSION})
add_custom_command(
  OUTPUT ${TQ_PICTURES_OBJECT}
  COMMAND Qt6::rcc --no-compress --name tq_pictures --pass 2
          --temp $<TARGET_OBJECTS:tq_pictures_pass1> -o ${TQ_PICTURES_OBJECT} ${TQ_PICTURES_QRC}
  DEPENDS tq_pictures_pass1 $<TARGET_OBJECTS:tq_pictures_pass1> ${TQ_PICTURE_FILES} ${TQ_PICTURES_QRC}
  COMMENT "Embedding the built-in pictures (pass 2)"
  VERBATIM)
set_source_files_properties(${TQ_PICTURES_OBJECT} PROPERTIES EXTERNAL_OBJECT TRUE GENERATED TRUE)

target_sources(tm_resources PRIVATE ${TQ_PICTURES_OBJECT} ${CMAKE_CURRENT_SOURCE_DIR}/builtin_pictures.cpp)
