/*
 * Checks the built script reference against the code it describes, then the helpers that classify,
 * colour and position its lines. The fixture builds the reference once and the tests read its
 * lines, its index hotspots and its body start. Effect names are compared with the effect table,
 * examples are fed to the real parser and LUT names are looked up in the embedded list, so a
 * change on either side shows up here. The closing tests need no built reference and work on small
 * hand-made inputs.
 */
#include "scripting/script_reference_builder.h"
#include "scripting/script_reference_line_class.h"

#include "scripting/script_effect_table.h"
#include "scripting/script_parser.h"
#include "workflow/embedded_luts.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <set>

namespace tq {
namespace {

class ScriptReference : public ::testing::Test {
protected:
    // The function-local static is built on first use and then shared by the tests, which is sound
    // because they get it as const.
    static const ScriptReferenceBuilder& Ref() {
        static const ScriptReferenceBuilder ref = ScriptReferenceBuilder::BuildDefault();
        return ref;
    }
    static const QStringList& Lines() { return Ref().Lines(); }
    static int IndexOf(const QString& line, int from = 0) { return int(Lines().indexOf(line, from)); }
    // Hotspots stand in the same order as the index words, so a word's position in one list
    // selects its entry in the other. An unknown word records a failure and gives -2 instead of
    // indexing with -1.
    static int Target(const QString& word) {
        const int w = int(ScriptReferenceBuilder::IndexWords().indexOf(word));
        EXPECT_GE(w, 0) << word.toStdString();
        return w < 0 ? -2 : Ref().Hotspots()[size_t(w)].TargetLine;
    }
};

TEST_F(ScriptReference, QuickIndexRowsAndBodyStart) {
    const QStringList& lines = Lines();
    ASSERT_GT(lines.size(), 20);
    EXPECT_EQ(lines[0], "TINTORAMIQUE SCRIPT REFERENCE");
    EXPECT_EQ(lines[1], QString(30, QLatin1Char('=')));
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(lines[3], "QUICK INDEX  (click a command to jump)");
    EXPECT_EQ(lines[4], QString(38, QLatin1Char('-')));
    // Nine rows of three words (the last only WATERMARK), then an empty line.
    EXPECT_EQ(lines[5], "ANTIALIASING  BLEND         CANVAS");
    // Cells are 14 wide: LOAD takes 4 characters and 10 blanks, LUT_EMBEDDED 12 and 2.
    EXPECT_EQ(lines[8], "LOAD" + QString(10, QLatin1Char(' ')) + "LUT_EMBEDDED" + QString(2, QLatin1Char(' ')) + "LUT_FILE");
    EXPECT_EQ(lines[13], "WATERMARK");
    EXPECT_EQ(lines[14], "");
    // Five lines of title and index heading, nine index rows and one empty line make 15, so the
    // body starts at index 15.
    EXPECT_EQ(Ref().BodyStart(), 15);
    EXPECT_EQ(lines[15], "");  // the source's third line: the body begins with its section gap
    EXPECT_EQ(Ref().Text(), lines.join(QLatin1Char('\n')));

    ASSERT_EQ(Ref().Hotspots().size(), 25u);
    const QStringList& words = ScriptReferenceBuilder::IndexWords();
    // A set, because the three words of a row report the same line index.
    std::set<int> rows;
    for (size_t w = 0; w < 25; ++w) {
        const ReferenceIndexHotspot& h = Ref().Hotspots()[w];
        rows.insert(h.LineIndex);
        // Cutting the hotspot's span out of its line must give back exactly the word, so a click
        // area can be neither shifted nor too long.
        EXPECT_EQ(lines[h.LineIndex].mid(h.StartCol, h.Len), words[int(w)]) << w;
        EXPECT_EQ(h.StartCol, 14 * int(w % 3)) << w;
    }
    EXPECT_EQ(rows, (std::set<int>{5, 6, 7, 8, 9, 10, 11, 12, 13}));
    // The word LUT_EMBEDDED is 12 long, so LUT_FILE follows after only two blanks.
    EXPECT_EQ(Ref().Hotspots()[11].StartCol, 28);
}

TEST_F(ScriptReference, JumpTargets) {
    const QStringList& lines = Lines();
    // TEXT and TEXTURE are section headings as well as commands, and their targets are the
    // headings, shown by the underline on the next line. TEXT must not stop at TEXTURE, which
    // merely begins with it.
    const int text = Target("TEXT");
    ASSERT_GT(text, 0);
    EXPECT_EQ(lines[text], "TEXT");
    EXPECT_EQ(lines[text + 1], "----");
    const int texture = Target("TEXTURE");
    ASSERT_GT(texture, 0);
    EXPECT_EQ(lines[texture], "TEXTURE");
    EXPECT_EQ(lines[texture + 1], "-------");
    EXPECT_EQ(lines[Target("FRAME")], "FRAME [#N] [<margin> [<color>]]");
    EXPECT_EQ(lines[Target("CONTOUR")], "CONTOUR ON [<#RRGGBB>] | CONTOUR OFF");
    EXPECT_EQ(lines[Target("EFFECT")], "EFFECT <id> <P1> <P2> <P3> <P4> <P5>");
    EXPECT_EQ(lines[Target("RESIZE")], "RESIZE");
    EXPECT_EQ(lines[Target("SVG")], "SVG PATHS [<#RRGGBB>] [<width>] | SVG FILLS");
    EXPECT_EQ(lines[Target("TRUCHET_TILE")], "TRUCHET_TILE #N");
    EXPECT_EQ(lines[Target("LUT_FILE")], "LUT_FILE <filepath>");

    // Every word has a target in the body, before the full example, whose command
    // lines (RESET, EFFECT ...) are never reached.
    const int fullExample = IndexOf("FULL EXAMPLE");
    ASSERT_GT(fullExample, 0);
    for (const ReferenceIndexHotspot& h : Ref().Hotspots()) {
        EXPECT_GE(h.TargetLine, Ref().BodyStart());
        EXPECT_LT(h.TargetLine, fullExample);
    }
    EXPECT_EQ(lines[Target("RESET")], "RESET");
    // RESET is also a line of the full example, so equal text alone would not prove the target. It
    // has to lie within three lines of the IMAGE PIPELINE heading.
    EXPECT_LT(Target("RESET"), IndexOf("IMAGE PIPELINE") + 4);
}

TEST(ScriptReferenceCommandLine, MatchesTheWordAloneOrBeforeABlank) {
    struct Case {
        const char* line;
        const char* word;
        bool match;
    };
    // The word must start in the first column, match in case and be followed by a blank or the end
    // of the line. That is why TEXTURE does not count as TEXT, and an indented line does not count
    // at all.
    const Case cases[] = {
        {"TEXT", "TEXT", true},
        {"TEXT <x> <y>", "TEXT", true},
        {"TEXTURE", "TEXT", false},
        {"TEXTURE [#N]", "TEXT", false},
        {"  TEXT <x>", "TEXT", false},
        {"", "TEXT", false},
        {"text <x>", "TEXT", false},
        {"TEXT", "TEXTURE", false},
        {"LUT FILE", "LUT_FILE", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsReferenceCommandLine(QString::fromUtf8(c.line), QString::fromUtf8(c.word)), c.match)
            << c.line << " / " << c.word;
}

TEST_F(ScriptReference, SectionsAndSyntaxLines) {
    struct Section {
        const char* heading;
        std::vector<const char*> syntax;
    };
    // Sections are listed in the order of the text, and so are the syntax lines within each; the
    // loops below rely on both.
    const std::vector<Section> sections = {
        {"COMMENTS", {}},
        {"IMAGE PIPELINE",
         {"RESET", "CLEAR", "NOCLEAR", "CONTOUR ON [<#RRGGBB>] | CONTOUR OFF", "ENHANCE", "CANVAS [<#RRGGBB>]",
          "SEED <n> | AUTO"}},
        {"EFFECTS", {"EFFECT <id> <P1> <P2> <P3> <P4> <P5>"}},
        {"SLOTS (save/load intermediate results)", {"SAVE <slot>", "LOAD <slot>", "SWAP"}},
        {"BLENDING", {"BLEND <slot> <opacity> [<mode>]"}},
        {"TEXTURE", {"TEXTURE [#N] [<strength> <scale>]"}},
        {"FRAMES", {"FRAME [#N] [<margin> [<color>]]", "FRAME brushstrokes <width> [<color>] [brush=<N>]"}},
        {"TEXT",
         {"FONT <name> <size> [<style>] [<color>]", "TEXT <x> <y> '<string>' [options]",
          "WATERMARK <x> <y> '<image file>' [width=<w>] [alpha=<a>]"}},
        {"RESIZE", {"RESIZE <width> <height>"}},
        {"LUT FILE", {"LUT_FILE <filepath>", "LUT_EMBEDDED <name>"}},
        {"PALETTE TRANSFER", {"PALETTE_FILE <filepath>", "PALETTE_EMBEDDED"}},
        {"TRUCHET TILES",
         {"TRUCHET_SET <filepath>", "TRUCHET_TILE #N", "TRUCHET_TILE <family> <bands> <weight>",
          "             <curve> <fill> <jitter> [<seed>]"}},
        {"VECTORIZE (SVG EXPORT)", {"SVG PATHS [<#RRGGBB>] [<width>] | SVG FILLS", "ANTIALIASING ON | OFF"}},
        {"COLORS", {}},
        {"FULL EXAMPLE", {}},
    };
    const QStringList& lines = Lines();
    int previous = Ref().BodyStart();
    std::vector<int> starts;
    for (const Section& s : sections) {
        const QString heading = QString::fromUtf8(s.heading);
        int at = previous;
        // A heading is a line followed by its underline (the "TEXT" heading, not a TEXT line).
        while (at < lines.size() && !(lines[at] == heading && at + 1 < lines.size() &&
                                      lines[at + 1] == QString(heading.size(), QLatin1Char('-'))))
            ++at;
        ASSERT_LT(at, lines.size()) << s.heading;
        // Two empty lines must stand before each heading. The search starts at the body start, so
        // looking back two lines stays inside the list.
        EXPECT_EQ(lines[at - 1], "") << s.heading;
        EXPECT_EQ(lines[at - 2], "") << s.heading;
        starts.push_back(at);
        // Goes past the heading and its underline, so the next search cannot find the same heading
        // again.
        previous = at + 2;
    }
    // The end of the text closes the last section, so starts[i + 1] exists for each one.
    starts.push_back(int(lines.size()));
    for (size_t i = 0; i < sections.size(); ++i) {
        int from = starts[i];
        for (const char* syntax : sections[i].syntax) {
            // The line must come after the previous syntax line and before the next heading. If it
            // is missing, the index is -1 and the check fails, but from stays where it was, so the
            // remaining lines are still tested.
            const int at = IndexOf(QString::fromUtf8(syntax), from);
            EXPECT_TRUE(at > from && at < starts[i + 1]) << sections[i].heading << ": " << syntax;
            if (at > from) from = at;
        }
    }
    // The full example, unindented, closes the text.
    const QStringList example = {"# Apply watercolor, save, then blend with", "# a second effect for a mixed look",
                                 "RESET", "EFFECT 300 30 40 40 100 20", "SAVE myslot", "RESET", "NOCLEAR",
                                 "EFFECT 301 90 20 55 20 55", "BLEND myslot 50", "FONT Arial 24 bold #FFFFFFFF",
                                 "TEXT 50% 98% 'My Art' shadow=on", "FRAME brushstrokes 20 #FFFFFFFF", "TEXTURE #2 30 1"};
    // Comparing the tail of the same length proves that nothing follows the example.
    EXPECT_EQ(lines.mid(lines.size() - example.size()), example);
    EXPECT_TRUE(lines.contains("  # This is a comment"));
}

TEST_F(ScriptReference, EffectTableNamesAreTheScriptWords) {
    const QStringList& lines = Lines();
    const int from = IndexOf("EFFECT <id> <P1> <P2> <P3> <P4> <P5>");
    const int to = IndexOf("SLOTS (save/load intermediate results)");
    ASSERT_GT(from, 0);
    ASSERT_GT(to, from);
    std::set<std::pair<int, QString>> listed;
    const QRegularExpression cell(QStringLiteral("(\\d{3}) (\\w+)"));
    for (int i = from + 1; i < to; ++i) {
        // An example such as EFFECT 300 30 would match the pattern as number 300 with the name 30,
        // since \w also takes digits.
        if (lines[i].contains(QLatin1String("Example:"))) continue;
        // The second column starts at the 23rd character.
        for (auto it = cell.globalMatch(lines[i]); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            // Cells begin at offset 2, after the indent, or at offset 22. A number found elsewhere
            // on a line would be prose or a misplaced column.
            EXPECT_TRUE(m.capturedStart() == 2 || m.capturedStart() == 22) << lines[i].toStdString();
            listed.insert({m.captured(1).toInt(), m.captured(2)});
        }
    }
    std::set<std::pair<int, QString>> table;
    for (const ScriptEffectRow& row : ScriptEffectTable()) table.insert({row.Id, QString::fromUtf8(row.Key)});
    // Comparing whole sets catches both an effect missing from the text and a listed one that the
    // table lacks, whatever their order.
    EXPECT_EQ(listed, table);
}

TEST_F(ScriptReference, EveryExampleLineParses) {
    int examples = 0;
    for (const QString& line : Lines()) {
        const qsizetype at = line.indexOf(QLatin1String("Example:  "));
        if (at < 0) continue;
        ++examples;
        std::vector<ScriptCommand> commands;
        QStringList errors;
        // The marker is 10 characters long, eight for the word and colon and two blanks, so at +
        // 10 is where the command starts.
        EXPECT_TRUE(ParseScript({line.mid(at + 10)}, commands, errors))
            << line.toStdString() << ": " << errors.join(' ').toStdString();
        EXPECT_EQ(commands.size(), 1u) << line.toStdString();
    }
    EXPECT_GE(examples, 30);
    // The full example parses as a whole.
    const int full = IndexOf("FULL EXAMPLE");
    std::vector<ScriptCommand> commands;
    QStringList errors;
    // Skips the heading and its underline. Of the 13 lines left, two are comments and give no
    // command, which leaves 11.
    EXPECT_TRUE(ParseScript(Lines().mid(full + 2), commands, errors)) << errors.join(' ').toStdString();
    EXPECT_EQ(commands.size(), 11u);
}

TEST_F(ScriptReference, ListsTheBuiltInLuts) {
    const QString text = Ref().Text();
    const int from = int(text.indexOf(QLatin1String("LUT_EMBEDDED <name>")));
    // The slice runs from the syntax line to the next example, so a name mentioned elsewhere does
    // not count. simplified() turns line breaks and runs of blanks into single blanks, so a name
    // broken across lines is still found.
    const QString section = text.mid(from, int(text.indexOf(QLatin1String("Example:"), from)) - from).simplified();
    const std::vector<QString> names = EmbeddedLutNames();
    ASSERT_EQ(names.size(), 18u);
    for (const QString& name : names) EXPECT_TRUE(section.contains(name)) << name.toStdString();
}

TEST(ScriptReferenceLineClass, FirstRuleThatApplies) {
    struct Case {
        QStringList lines;
        int index;
        ReferenceLineClass expected;
    };
    using C = ReferenceLineClass;
    // The order of the rules shows where several could apply: TEXT is a command by itself but a
    // heading once a rule follows it. A "#" opens a comment just when a blank or the line's end
    // comes next, which keeps colour values apart. P1 passes as a command word because digits may
    // follow the first letter.
    const Case cases[] = {
        {{"   "}, 0, C::Blank},
        {{"----"}, 0, C::Heading},
        {{"===="}, 0, C::Heading},
        {{"TEXT", "----"}, 0, C::Heading},
        {{"Colors", "------"}, 0, C::Heading},       // the line above an underline, whatever its case
        {{"# note"}, 0, C::Comment},
        {{"   # note"}, 0, C::Comment},
        {{"#"}, 0, C::Comment},
        {{"#FFFFFFFF white"}, 0, C::Normal},         // no blank after "#"
        {{"  #FFFFFFFF white"}, 0, C::Normal},
        {{"  Example:  RESET"}, 0, C::Example},
        {{"  explains RESET"}, 0, C::Normal},
        {{"RESET"}, 0, C::Command},
        {{"LUT_FILE <filepath>"}, 0, C::Command},
        {{"SVG PATHS"}, 0, C::Command},
        {{"A line"}, 0, C::Normal},                   // one letter is no command word
        {{"The text"}, 0, C::Normal},
        {{"P1 number"}, 0, C::Command},
        {{"505 is Vectorize"}, 0, C::Normal},         // starts with no letter
        {{"RESET", "  ----"}, 0, C::Command},         // an indented rule underlines nothing
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClassifyReferenceLine(c.lines, c.index), c.expected) << c.lines.join('|').toStdString();
}

TEST(ScriptReferenceLineClass, PaletteOfBothThemes) {
    struct Case {
        ReferenceLineClass cls;
        QRgb dark;
        QRgb light;
        bool bold;
    };
    using C = ReferenceLineClass;
    const Case cases[] = {
        {C::Normal, 0xFFFFFFFF, 0xFF202020, false},  {C::Heading, 0xFFFF7F50, 0xFFC0392B, true},
        {C::Comment, 0xFF98FB98, 0xFF1E7A1E, false}, {C::Command, 0xFF44BBFF, 0xFF0066CC, true},
        {C::Example, 0xFFBBBBBB, 0xFF777777, false},
    };
    // The theme changes the colour and not the weight, so both styles are held to the same bold
    // flag.
    for (const Case& c : cases) {
        EXPECT_EQ(ReferenceLineStyleFor(c.cls, true).Color, c.dark);
        EXPECT_EQ(ReferenceLineStyleFor(c.cls, false).Color, c.light);
        EXPECT_EQ(ReferenceLineStyleFor(c.cls, true).Bold, c.bold);
        EXPECT_EQ(ReferenceLineStyleFor(c.cls, false).Bold, c.bold);
    }
}

TEST(ScriptReferenceLineClass, LineTopsAndJumps) {
    // Each top is the sum of the heights above it, 20 for a line with text and 8 for an empty one:
    // 0, 20, 20 + 8 = 28, 28 + 20 = 48.
    const std::vector<float> tops = ReferenceLineTops({"a", "", "b", "c"}, 20, 8);
    EXPECT_EQ(tops, (std::vector<float>{0, 20, 28, 48}));
    // A view 100 high shows 5 lines of 20: line 10 on top puts the caret on 14 first.
    EXPECT_EQ(ReferenceJumpCaretLines(10, 300, 100, 20), std::make_pair(14, 10));
    EXPECT_EQ(ReferenceJumpCaretLines(298, 300, 100, 20), std::make_pair(299, 298));
    EXPECT_EQ(ReferenceJumpCaretLines(3, 300, 10, 20), std::make_pair(3, 3));  // at least one line visible
    // A line below 0, a line equal to the count, or a line height of 0 gives the pair -1, -1,
    // meaning no jump; with a height of 0 the number of visible lines could not be worked out.
    EXPECT_EQ(ReferenceJumpCaretLines(-1, 300, 100, 20), std::make_pair(-1, -1));
    EXPECT_EQ(ReferenceJumpCaretLines(300, 300, 100, 20), std::make_pair(-1, -1));
    EXPECT_EQ(ReferenceJumpCaretLines(3, 300, 100, 0), std::make_pair(-1, -1));
}

} // namespace
} // namespace tq
