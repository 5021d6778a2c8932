/*
 * Pins the table of save formats, the part of it offered with and without a vector result, and the
 * row preselected for an extension. The three depend on one another: the preselection is an index
 * into the offered rows, and as SVG stands last it can be left out without shifting the others.
 */
#include "workspace/save_formats.h"

#include <gtest/gtest.h>

#include <string>

using namespace tq;

TEST(SaveFormats, TheFourRowsInOrder) {
    const struct {
        std::string extension, description;
    } expected[] = {
        {".jpg", "JPEG image (*.jpg)"},
        {".png", "PNG image (*.png)"},
        {".webp", "WebP image (*.webp)"},
        {".svg", "SVG vector image (*.svg)"},
    };
    const auto rows = SaveFormats();
    // Stops here on a wrong count, since the loop indexes expected by the size of rows.
    ASSERT_EQ(rows.size(), 4u);
    for (size_t k = 0; k < rows.size(); ++k) {
        EXPECT_EQ(rows[k].extension, expected[k].extension) << k;
        EXPECT_EQ(rows[k].description, expected[k].description) << k;
    }
}

TEST(SaveFormats, SvgIsOfferedOnlyWithAVectorResult) {
    EXPECT_EQ(OfferedSaveFormats(false).size(), 3u);
    EXPECT_EQ(std::string(OfferedSaveFormats(false).back().extension), ".webp");
    EXPECT_EQ(OfferedSaveFormats(true).size(), 4u);
    EXPECT_EQ(std::string(OfferedSaveFormats(true).back().extension), ".svg");
}

// Letter case is ignored, but otherwise the match is exact, dot and trailing space included.
// Anything without an offered row falls back to row 0, JPEG.
TEST(SaveFormats, PreselectionFollowsTheDefaultNamesExtension) {
    const struct {
        const char* extension;
        bool vector;
        int row;
    } cases[] = {
        {".jpg", false, 0},  {".png", false, 1},  {".webp", false, 2}, {".PNG", false, 1},
        {".WebP", true, 2},  {".svg", true, 3},   {".SVG", true, 3},
        {".svg", false, 0},   // no SVG row without a vector result
        {".jpeg", false, 0},  // no row of its own
        {".tif", false, 0},   {"png", false, 0},  // without the dot: no row
        {"", false, 0},       {".png ", false, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PreselectedSaveFormat(QString::fromLatin1(c.extension), c.vector), c.row)
            << c.extension << " vector " << c.vector;
}
