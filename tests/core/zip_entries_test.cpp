/*
 * Checks, with tables of entry names, how junk entries are recognised and how an entry's file part
 * and lower-case extension are taken from its path.
 */
#include "core/zip_entries.h"

#include <gtest/gtest.h>

namespace tq {
namespace {

TEST(ZipEntryNames, JunkEntries) {
    struct Case { const char* name; bool junk; };
    // "__MACOSX" counts as the top folder in exactly this spelling, "._" at the start of the file
    // part.
    const Case cases[] = {
        {"__MACOSX/tip.png", true},      {"__MACOSX/sub/tip.png", true}, {"._tip.png", true},
        {"pack/._tip.png", true},        {"__macosx/tip.png", false},    {"pack/__MACOSX/tip.png", false},
        {"pack/tip._x.png", false},      {"pack._x/tip.png", false},     {"tip.png", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsJunkZipEntry(QString::fromUtf8(c.name)), c.junk) << c.name;
}

TEST(ZipEntryNames, ExtensionOfTheFilePartInLowerCase) {
    struct Case { const char* name; const char* ext; };
    // The last dot of the file part decides: "a.tar.ZIP" gives ".zip", while the dot in
    // "pack.v2/tip" is ignored.
    const Case cases[] = {
        {"Pack.v2/Tip.PNG", ".png"}, {"pack.v2/tip", ""}, {"a.tar.ZIP", ".zip"}, {"dir\\b.Abr", ".abr"},
        {"noext", ""},               {"trailing.", "."},  {"\xc3\x89t\xc3\xa9.\xc3\x89", ".\xc3\x89"},  // only ASCII letters change
    };
    for (const Case& c : cases) EXPECT_EQ(LowerExtension(QString::fromUtf8(c.name)), QString::fromUtf8(c.ext)) << c.name;
    EXPECT_EQ(ZipEntryFilePart("a/b/c.png"), "c.png");
    EXPECT_EQ(ZipEntryFilePart("c.png"), "c.png");
}

}  // namespace
}  // namespace tq
