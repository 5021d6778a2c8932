/*
 * Compares the script archive built into the program with a table of expected names and command
 * lines. The fixture loads the archive once into a shared list for the tests that work on decoded
 * entries, while others open the archive with libzip to see member names, compression and raw
 * bytes. The table's order matters: it must match both the list and the archive's member order.
 * Adding, renaming or editing an example therefore means changing the table, and the fixed counts
 * of 36 when the number changes.
 */
#include "scripting/script_examples_list.h"

#include "core/zip_entries.h"
#include "scripting/script_parser.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <zip.h>

namespace tq {
namespace {

// The member's file name follows from name by turning spaces into underscores and adding .tqs.
// Comments and blank lines of a script are left out of commands, so changing them does not touch
// the table.
struct Example {
    const char* name;
    const char* commands;  // the command lines in order, separated by " / "
};

// The example scripts in list order with their command lines.
const Example kExamples[] = {
        {"Abstract Line Poster", "RESET / CLEAR / SEED 2024 / EFFECT Abstract 50 50 50 60 40 / EFFECT LineHalftone 16 75 60 0 100 / EFFECT Adjustments 52 55 65 15 52"},
        {"Abstract Portrait", "RESET / CLEAR / EFFECT 507 0 50 50 50 50 / SAVE myslot / RESET / EFFECT 508 0 100 50 50 50 / BLEND myslot 80 normal / SAVE myslot / RESET / EFFECT 505 30 50 80 50 75 / BLEND myslot 80 normal / EFFECT 401 52 52 60 15 52 / TEXTURE #1 30 1"},
        {"Ballpoint and crosshatch", "RESET / CLEAR / EFFECT 204 50 50 60 60 55 / EFFECT 401 50 50 0 15 50 / SAVE ballpoint / RESET / CLEAR / EFFECT 103 75 50 35 25 20 / BLEND ballpoint 50 / FONT Georgia 24 italic #FF303030 / TEXT 99% 99% \"Tintoramique\""},
        {"Banknote Engraving", "RESET / CLEAR / EFFECT Adjustments 52 65 50 40 55 / EFFECT LineHalftone 12 75 80 0 0 / EFFECT VintageSepia 0 70 30 10 0"},
        {"Circles with contours", "RESET / CLEAR / EFFECT 502 0 20 80 40 40 / SAVE myslot / RESET / EFFECT 501 0 65 85 0 20 / BLEND myslot 100 multiply / LUT_EMBEDDED HDR / EFFECT 404 80 0 0 0 0 / FONT Georgia 24 italic #FFFFFFFF / TEXT 99% 99% \"Tintoramique\" / TEXTURE #2 50 1 / FRAME #3 20 #FFFFFFFF"},
        {"Comic book", "RESET / CLEAR / EFFECT 501 30 61 100 0 0 / SAVE myslot / RESET / EFFECT 300 30 50 50 50 0 / EFFECT 401 60 52 55 15 52 / BLEND myslot 100 multiply / SAVE myslot / RESET / EFFECT 203 5 0 100 50 60 / BLEND myslot 65"},
        {"Enhanced Color Pencil Sketch", "RESET / CLEAR / EFFECT 100 20 53 65 0 85 / SAVE myslot / RESET / EFFECT 101 10 40 30 90 75 / SAVE myslot2 / RESET / EFFECT 102 20 80 30 25 55 / BLEND myslot2 60 / BLEND myslot 40 / EFFECT 401 52 52 70 35 52 / TEXTURE #1 50 1"},
        {"Enhanced Watercolor", "RESET / CLEAR / EFFECT Watercolor 15 72 40 45 0 / SAVE myslot / RESET / EFFECT FeltTipPen 0 0 0 0 50 / BLEND myslot 100 multiply / BLEND myslot 25 / EFFECT Adjustments 52 52 60 15 52 / FRAME brushstrokes 20 #FFFFFFFF / TEXTURE #3 30 1"},
        {"Cloisara Cloisonne", "RESET / CLEAR / SEED 1891 / EFFECT Abstract 40 50 50 50 30 / EFFECT Cloisara 30 60 50 50 50"},
        {"Gouache and Brushstrokes", "RESET / CLEAR / EFFECT 308 70 45 35 70 30 / RESET / NOCLEAR / EFFECT 305 30 30 25 60 70 / TEXTURE #1 50 1 / FRAME #2 50 #FFFFFFFF"},
        {"Quietane Fifties", "RESET / CLEAR / EFFECT Quietane 30 60 50 50 50 / EFFECT RetroFilm 40 50 55 25 30"},
        {"Ink and Wash", "RESET / CLEAR / EFFECT Crosshatch2 20 60 40 45 50 / SAVE ink / RESET / EFFECT Watercolor3 35 43 25 60 30 / BLEND ink 60 multiply"},
        {"Modern Art Gallery", "RESET / CLEAR / EFFECT ModernArt 30 60 50 50 50 / EFFECT Adjustments 53 55 62 15 52 / FRAME brushstrokes 40 #FFFFFFFF brush=40"},
        {"Lumisse Morning Glow", "RESET / CLEAR / EFFECT OrtonFilter 50 30 60 50 50 / EFFECT Lumisse 30 60 50 50 50"},
        {"Mosaic with contours", "RESET / CLEAR / EFFECT 500 0 20 80 40 40 / SAVE myslot / RESET / EFFECT 501 0 65 85 0 20 / BLEND myslot 100 multiply / LUT_EMBEDDED HDR / EFFECT 404 80 0 0 0 0 / FONT Georgia 24 italic #FFFFFFFF / TEXT 99% 99% \"Tintoramique\" / TEXTURE #2 50 1 / FRAME #3 20 #FFFFFFFF"},
        {"Oil over Drawing", "RESET / CLEAR / EFFECT Crosshatch2 0 70 30 50 60 / SAVE drawing / RESET / EFFECT ClassicOil 30 60 50 50 50 / BLEND drawing 50 multiply"},
        {"Paint on sketch", "RESET / CLEAR / EFFECT 501 30 75 85 0 20 / EFFECT 101 10 25 20 0 40 / EFFECT 401 50 50 50 0 47 / SAVE myslot / NOCLEAR / RESET / EFFECT 300 30 50 50 35 0 / BLEND myslot 20 MULTIPLY / EFFECT 401 52 52 55 15 55 / TEXTURE #2 30 1"},
        {"Palette Knife Abstract", "RESET / CLEAR / SEED 7 / EFFECT Abstract 60 50 60 70 60 / EFFECT PaletteKnife 8 31 25 100 12"},
        {"Pencil blend", "RESET / EFFECT 100 20 50 65 5 0 / SAVE pencil1 / RESET / EFFECT 101 10 40 30 0 30 / SAVE pencil2 / RESET / EFFECT 102 20 80 30 25 0 / BLEND pencil1 50 / BLEND pencil2 33"},
        {"Photo Enhancer", "RESET / ENHANCE / EFFECT 401 55 52 52 12 52"},
        {"Post Impressionist", "RESET / CLEAR / EFFECT Pointelle 30 60 50 50 50 / SAVE dots / RESET / EFFECT Planaro 30 60 50 50 50 / BLEND dots 40"},
        {"Pseudo HDR", "RESET / EFFECT Adjustments 60 52 65 45 52"},
        {"Umbrelle Chiaroscuro", "RESET / CLEAR / EFFECT Umbrelle 30 60 50 60 50 / EFFECT Adjustments 48 66 45 25 52"},
        {"Floutine Garden Party", "RESET / CLEAR / EFFECT Impressionist 20 20 50 51 51 / SAVE strokes / RESET / EFFECT Floutine 30 60 50 50 50 / BLEND strokes 30"},
        {"Brisquet Bravura", "RESET / CLEAR / EFFECT Brushstrokes3 4 78 50 12 75 / SAVE strokes / RESET / EFFECT Brisquet 30 60 50 50 50 / BLEND strokes 30"},
        {"Super Pastel", "RESET / ENHANCE / SWAP / CLEAR / EFFECT 302 20 70 30 80 100 / NOCLEAR / RESET / EFFECT 302 10 70 50 50 100 / NOCLEAR / RESET / EFFECT 302 3 50 70 10 100"},
        {"Super Smooth", "RESET / EFFECT 306 20 100 0 0 0 / EFFECT 306 20 100 0 0 0 / EFFECT 306 20 100 0 0 0 / EFFECT 401 52 52 55 30 52"},
        {"Triangles with contours", "RESET / CLEAR / EFFECT 503 0 20 80 40 40 / SAVE myslot / RESET / EFFECT 501 0 65 85 0 20 / BLEND myslot 100 multiply / LUT_EMBEDDED HDR / EFFECT 404 80 0 0 0 0 / FONT Georgia 24 italic #FFFFFFFF / TEXT 99% 99% \"Tintoramique\" / TEXTURE #1 50 1 / FRAME #3 20 #FFFFFFFF"},
        {"Triple Watercolor", "RESET / CLEAR / EFFECT Watercolor 30 40 40 100 20 / SAVE myslot / RESET / EFFECT Watercolor2 90 20 55 20 55 / BLEND myslot 50 / SAVE myslot / RESET / NOCLEAR / EFFECT WatercolorSplashes 10 70 10 50 80 / BLEND myslot 70 / EFFECT Adjustments 55 52 55 15 52 / FONT Georgia 24 italic #AAFFFFFF / TEXT 99% 99% 'Tintoramique' shadow=on / FRAME brushstrokes 20 #FFFFFFFF / TEXTURE #1 30 1"},
        {"Truchet Tiles Mosaic", "RESET / CLEAR / TRUCHET_TILE Arcs 2 12 46 0 100 7 / EFFECT 504 12 50 80 50 100 / SAVE tiles / RESET / EFFECT 501 30 55 85 40 20 / BLEND tiles 100 multiply / EFFECT 401 52 52 58 15 55 / FRAME #3 20 #FFFFFFFF"},
        {"Brumaro Golden Haze", "RESET / CLEAR / EFFECT Brumaro 30 50 50 50 50 / EFFECT Adjustments 52 60 65 20 52"},
        {"Swirlane Impasto", "RESET / CLEAR / EFFECT Adjustments 52 55 70 15 52 / EFFECT Swirlane 40 60 60 75 50 / FRAME brushstrokes 40 #FFF5F0E6 brush=50"},
        {"Swirlane Palette", "RESET / CLEAR / EFFECT ImpastoBrushstrokes 10 50 50 50 100 / PALETTE_EMBEDDED / EFFECT PaletteTransfer 100 50 50 50 50"},
        {"Vector Poster", "RESET / ENHANCE / EFFECT 401 52 52 60 15 58 / EFFECT Vectorize 16 40 55 35 60"},
        {"Vector with contours", "RESET / SVG PATHS / EFFECT 505 30 15 50 90 35 / SAVE contours / RESET / SVG FILLS / EFFECT 505 30 15 50 35 35 / BLEND contours 100 multiply / BLEND contours 100 multiply"},
        {"Watercolor and Gouache", "RESET / CLEAR / EFFECT Watercolor 30 40 40 100 20 / SAVE myslot / RESET / EFFECT 308 70 25 25 50 30 / BLEND myslot 50 / FRAME brushstrokes 20 #FFFFFFFF / TEXTURE #1 30 1"},
};

// The break goes between lines and not after the last, so the expected bytes end with the script's
// last command.
QByteArray Crlf(const QStringList& lines) { return lines.join("\r\n").toUtf8(); }

class ScriptExamples : public ::testing::Test {
protected:
    static const ScriptList& List() {
        // Built on the first call and then shared by the tests in this process. The count from
        // LoadEmbedded is dropped here; an incomplete load shows up when ThirtySixInTheirOrder
        // compares the names.
        static const ScriptList list = [] {
            ScriptList l;
            l.LoadEmbedded();
            return l;
        }();
        return list;
    }
    static const ScriptEntry* Find(const QString& name) {
        // The pointer refers into the static list, which is not modified after loading, so it
        // stays valid for the rest of the test. An unknown name gives nullptr, which callers must
        // check before use.
        for (const ScriptEntry& e : List().Entries())
            if (e.Name == name) return &e;
        return nullptr;
    }
    // The member's bytes as stored in the program's archive.
    static QByteArray MemberBytes(const QString& member) {
        // This array must outlive z: the source made from it neither copies nor frees the buffer,
        // and libzip reads from it until zip_discard.
        const QByteArray archive = EmbeddedScriptArchive();
        zip_error_t err;
        zip_error_init(&err);
        zip_source_t* src = zip_source_buffer_create(archive.constData(), zip_uint64_t(archive.size()), 0, &err);
        // A successful open hands src over to z, so there is no separate free for it later.
        zip_t* z = src ? zip_open_from_source(src, ZIP_RDONLY, &err) : nullptr;
        zip_error_fini(&err);
        if (!z) return {};
        QByteArray bytes;
        zip_stat_t st;
        zip_stat_init(&st);
        // With flags 0 the name must match in full, including case and folder. A member that is
        // not found skips the block and leaves bytes empty.
        if (zip_stat(z, member.toUtf8().constData(), 0, &st) == 0) {
            zip_file_t* f = zip_fopen(z, member.toUtf8().constData(), 0);
            bytes.resize(qsizetype(st.size));
            // zip_fread returns the number of bytes read, or -1 on error. Anything but the full
            // unpacked size clears the buffer, so a later comparison does not look at partly
            // filled data.
            if (f && zip_fread(f, bytes.data(), st.size) != zip_int64_t(st.size)) bytes.clear();
            if (f) zip_fclose(f);
        }
        // Nothing was changed, so the archive is dropped without writing, which also releases the
        // source taken over at opening.
        zip_discard(z);
        return bytes;
    }
};

TEST_F(ScriptExamples, ThirtySixInTheirOrder) {
    QStringList expected;
    for (const Example& e : kExamples) expected << QString::fromUtf8(e.name);
    // Checks the table first, so a wrong count here points to kExamples and not to the archive.
    ASSERT_EQ(expected.size(), 36);
    QStringList names;
    for (const ScriptEntry& e : List().Entries()) {
        names << e.Name;
        EXPECT_TRUE(e.BuiltIn);
    }
    EXPECT_EQ(names, expected);
}

TEST_F(ScriptExamples, ArchiveHoldsTheScriptsAtItsRootDeflated) {
    const QByteArray archive = EmbeddedScriptArchive();
    ASSERT_FALSE(archive.isEmpty());
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* src = zip_source_buffer_create(archive.constData(), zip_uint64_t(archive.size()), 0, &err);
    zip_t* z = zip_open_from_source(src, ZIP_RDONLY, &err);
    zip_error_fini(&err);
    ASSERT_NE(z, nullptr);
    // The loop below asks for indexes 0 to 35 in both the archive and the table, so another count
    // stops the test here. A folder entry or extra file would count as a member too.
    ASSERT_EQ(zip_get_num_entries(z, 0), 36);
    for (int i = 0; i < 36; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        ASSERT_EQ(zip_stat_index(z, zip_uint64_t(i), 0, &st), 0);
        // Ink and Wash must be stored as Ink_and_Wash.tqs. A member in a folder would carry that
        // folder in st.name and fail the comparison, which is what ties the scripts to the root.
        const QString expected = QString::fromUtf8(kExamples[i].name).replace(' ', '_') + ".tqs";
        EXPECT_EQ(QString::fromUtf8(st.name), expected);
        EXPECT_EQ(st.comp_method, ZIP_CM_DEFLATE) << st.name;
    }
    zip_discard(z);
}

TEST_F(ScriptExamples, CommandLinesExactlyAndEveryLineEndIsCrLf) {
    for (const Example& example : kExamples) {
        const QString name = QString::fromUtf8(example.name);
        const ScriptEntry* entry = Find(name);
        ASSERT_NE(entry, nullptr) << example.name;
        // No bare line feed and no bare carriage return.
        EXPECT_EQ(entry->Text.count("\r\n"), entry->Text.count('\n')) << example.name;
        // Each CRLF pair contributes one of each character, so equal counts leave no stray ones:
        // one pair plus one lone line feed would count 1 against 2.
        EXPECT_EQ(entry->Text.count("\r\n"), entry->Text.count('\r')) << example.name;
        const QStringList lines = entry->Text.split("\r\n");
        ASSERT_GE(lines.size(), 4);
        // A banner of "#" lines naming the script opens every file.
        const int blank = int(lines.indexOf(QString()));
        // indexOf gives -1 when there is no empty line, so this check rejects that case as well as
        // a banner shorter than three lines.
        ASSERT_GT(blank, 2) << example.name;
        const QStringList banner = lines.mid(0, blank);
        for (const QString& line : banner) EXPECT_TRUE(line.startsWith('#')) << example.name;
        // Case is ignored because the banner may be capitalised differently: the entry Comic book
        // has a banner reading Comic Book Script.
        EXPECT_TRUE(banner.join(' ').contains(name, Qt::CaseInsensitive)) << example.name;
        QStringList commands;
        // Comment lines after the banner are dropped too, such as the one above RESET in Pseudo
        // HDR, which yields RESET / EFFECT Adjustments 60 52 65 45 52. Trimming only decides
        // whether a line is blank; the line is kept as it is, so stray spaces around a command
        // fail the comparison.
        for (const QString& line : lines)
            if (!line.trimmed().isEmpty() && !line.startsWith('#')) commands << line;
        EXPECT_EQ(commands.join(" / "), QString::fromUtf8(example.commands)) << example.name;
    }
}

TEST_F(ScriptExamples, EveryExampleParses) {
    for (const ScriptEntry& e : List().Entries()) {
        std::vector<ScriptCommand> commands;
        QStringList errors;
        // The checks in this loop are non-fatal, so one run reports each script that fails
        // together with its parser messages.
        EXPECT_TRUE(ParseScript(e.Text.split("\r\n"), commands, errors))
            << e.Name.toStdString() << ": " << errors.join("; ").toStdString();
        EXPECT_FALSE(commands.empty()) << e.Name.toStdString();
    }
}

TEST_F(ScriptExamples, ThreeGivenInFullByteForByte) {
    // Raw member bytes are used rather than the entry's text, so a byte order mark or a final line
    // break would also show up as a difference.
    EXPECT_EQ(MemberBytes("Pseudo_HDR.tqs"),
              Crlf({"#########################", "### Pseudo HDR Script ###", "#########################", "",
                    "#Start from the source image", "RESET", "EFFECT Adjustments 60 52 65 45 52"}));
    EXPECT_EQ(MemberBytes("Comic_book.tqs"),
              Crlf({"###########################", "#### Comic Book Script ####", "###########################", "",
                    "RESET", "CLEAR", "EFFECT 501 30 61 100 0 0", "SAVE myslot", "RESET", "EFFECT 300 30 50 50 50 0",
                    "EFFECT 401 60 52 55 15 52", "BLEND myslot 100 multiply", "SAVE myslot", "RESET",
                    "EFFECT 203 5 0 100 50 60", "BLEND myslot 65"}));
    const QByteArray vector = MemberBytes("Vector_with_contours.tqs");
    const QStringList lines = QString::fromUtf8(vector).split("\r\n");
    // Three banner lines, one blank, four comments and nine commands make 17. The check is fatal
    // because fixed indexes are used below; a final line break would add an empty eighteenth line.
    ASSERT_EQ(lines.size(), 3 + 1 + 4 + 9);
    EXPECT_EQ(lines[0], QString(38, '#'));
    EXPECT_EQ(lines[1], "###      Vector with Contours      ###");
    EXPECT_EQ(lines[2], QString(38, '#'));
    EXPECT_EQ(lines[3], "");
    for (int i = 4; i < 8; ++i) EXPECT_TRUE(lines[i].startsWith("# ")) << i;
    const QString comments = lines.mid(4, 4).join(' ');
    // Each phrase has to sit within one comment line: the lines are joined with their leading
    // number sign, which would break up a phrase wrapped over two.
    for (const char* said : {"outlines only", "simplified contours", "multiplied twice", "solid shape", "defaults",
                             "stronger", "SVG"})
        EXPECT_TRUE(comments.contains(QString::fromUtf8(said), Qt::CaseInsensitive)) << said;
    // The same nine commands stand in kExamples, so a change to this script must be made in both
    // places.
    EXPECT_EQ(lines.mid(8), (QStringList{"RESET", "SVG PATHS", "EFFECT 505 30 15 50 90 35", "SAVE contours", "RESET",
                                         "SVG FILLS", "EFFECT 505 30 15 50 35 35", "BLEND contours 100 multiply",
                                         "BLEND contours 100 multiply"}));
}

} // namespace
} // namespace tq
