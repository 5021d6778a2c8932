#include "core/font_family.h"

#include <gtest/gtest.h>

namespace tq {
namespace {

TEST(FontFamilyTest, StyleWordsAreCutFromTheEnd) {
    const std::pair<const char*, const char*> cases[] = {
        {"Arial Bold Italic", "Arial"},
        {"Segoe UI Variable Display Semibold", "Segoe UI Variable"},
        {"segoe ui variable text", "Segoe UI Variable"},
        {"Helvetica Neue", "Helvetica Neue"},
        {"Helvetica Neue Condensed Black", "Helvetica Neue"},
        {"DejaVu Sans Extra Condensed", "DejaVu Sans"},   // the longer word, not " Condensed"
        {"Noto Sans semibold ITALIC", "Noto Sans"},        // any letter case
        {"Boldini", "Boldini"},                            // no space before: not a style word
        {"Bold", "Bold"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(BaseFontFamily(QString::fromLatin1(in)), QString::fromLatin1(out)) << in;
}

} // namespace
} // namespace tq
