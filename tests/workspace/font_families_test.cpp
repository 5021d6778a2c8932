// Family base names for the text tool's list and the default family.
#include "workspace/font_families.h"

#include <gtest/gtest.h>

namespace tq {
namespace {

TEST(FontFamilies, BaseNamesLoseTheirStyleWords) {
    struct Case {
        const char* name;
        const char* base;
    } cases[] = {
        {"Arial Bold Italic", "Arial"},
        {"Segoe UI Variable Display Semibold", "Segoe UI Variable"},
        {"segoe ui variable text", "Segoe UI Variable"},
        {"Helvetica Neue", "Helvetica Neue"},
        // Cut again and again, any case, blanks trimmed.
        {"  DejaVu Sans Condensed Bold Oblique ", "DejaVu Sans"},
        {"Noto Sans EXTRABOLD", "Noto Sans"},
        // The longer phrase wins over the word it ends with.
        {"Roboto Extra Condensed", "Roboto"},
        {"Futura Medium Cond", "Futura"},
        {"Franklin Gothic Demi Cond", "Franklin Gothic"},
        // A style word inside the name, or without its blank, stays.
        {"Bold Serif Text", "Bold Serif Text"},
        {"Avenir Nextbold", "Avenir Nextbold"},
        {"Inter Display Thin", "Inter Display"},
        {"Times Ret", "Times"},
        // A name that is nothing but a style word keeps it (no blank before it).
        {"Regular", "Regular"},
        {"Bold", "Bold"},
        {"Boldini", "Boldini"},
        {"Helvetica Neue Condensed Black", "Helvetica Neue"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(BaseFontFamily(QString::fromUtf8(c.name)), QString::fromUtf8(c.base)) << c.name;
}

TEST(FontFamilies, TheListIsSortedWithoutDuplicatesOfAnyCase) {
    const QStringList installed = {"Liberation Serif", "Inter Bold", "inter", "DejaVu Sans Mono", "Inter Thin Italic",
                                   "DejaVu Sans", "Arial Narrow", "arial"};
    EXPECT_EQ(FontFamilyList(installed),
              (QStringList{"Arial", "DejaVu Sans", "DejaVu Sans Mono", "Inter", "Liberation Serif"}));
}

TEST(FontFamilies, EmptyOrMissingFamiliesFallBackToTheDefault) {
    const QStringList available = {"DejaVu Sans", "Inter"};
    EXPECT_EQ(FamilyOrDefault("dejavu sans ", available), "DejaVu Sans");
    EXPECT_EQ(FamilyOrDefault("", available), "Inter");
    EXPECT_EQ(FamilyOrDefault("   ", available), "Inter");
    EXPECT_EQ(FamilyOrDefault("Arial", available), "Inter");
}

} // namespace
} // namespace tq
