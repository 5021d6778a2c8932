/*
 * Checks the -vectsvg mode stage by stage: the arguments become a command, the command is refused
 * if its output would overwrite its input, and the pending result ends up as an SVG or as a
 * failure report beside it. The stages are called directly, and a hand-built triangle takes the
 * place of a real vectorizing run. Each test gets its own temporary folder with one input file in
 * it.
 */
#include "workflow/vectorize_command_line.h"

#include "vector/pending_vector_result.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tq {
namespace {

class VectSvgCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        input = dir.filePath(QStringLiteral("in.png"));
        QFile f(input);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // One byte is no real PNG, yet parsing accepts it: the input has to exist there, but is
        // not decoded.
        f.write("x");
    }
    QTemporaryDir dir;
    QString input;
};

TEST_F(VectSvgCommandTest, Arguments) {
    const QString out = dir.filePath(QStringLiteral("out.svg"));
    auto command = ParseVectSvgCommand({QStringLiteral("-VectSvg"), input, out});
    ASSERT_TRUE(command);
    EXPECT_EQ(command->params, (std::array<int, 5>{24, 40, 50, 35, 55}));
    EXPECT_FALSE(command->undoRedo);
    // The switch matches in either case, and each number falls back on its own: 10 replaces the
    // first default, while the unreadable "x" leaves the second at 40.
    command = ParseVectSvgCommand({QStringLiteral("-vectsvg"), input, out, QStringLiteral("10"), QStringLiteral("x")});
    ASSERT_TRUE(command);
    EXPECT_EQ(command->params, (std::array<int, 5>{10, 40, 50, 35, 55}));
    command = ParseVectSvgCommand({QStringLiteral("-vectsvg"), input, out, "1", "2", "3", "4", "5", "dumps", "UndoRedo"});
    ASSERT_TRUE(command);
    EXPECT_EQ(command->params, (std::array<int, 5>{1, 2, 3, 4, 5}));
    EXPECT_EQ(command->dumpFolder, QStringLiteral("dumps"));
    EXPECT_TRUE(command->undoRedo);
    // Not the mode: too few arguments, another switch, a missing input.
    EXPECT_FALSE(ParseVectSvgCommand({QStringLiteral("-vectsvg"), input}));
    EXPECT_FALSE(ParseVectSvgCommand({QStringLiteral("-brushbench"), input, out}));
    EXPECT_FALSE(ParseVectSvgCommand({QStringLiteral("-vectsvg"), dir.filePath(QStringLiteral("none.png")), out}));
    // Positions count from one, so 2 means the second entry. Blanks around the number are
    // accepted; a missing entry or "7.5" gives the fallback 3.
    EXPECT_EQ(ParamIntOrDefault({"a", " 7 "}, 2, 3), 7);
    EXPECT_EQ(ParamIntOrDefault({"a"}, 2, 3), 3);
    EXPECT_EQ(ParamIntOrDefault({"a", "7.5"}, 2, 3), 3);
}

TEST_F(VectSvgCommandTest, AnOutputNamingTheInputIsRefused) {
    VectSvgCommand c;
    c.input = input;
    c.output = dir.filePath(QStringLiteral("out.svg"));
    EXPECT_FALSE(VectSvgOutputNamesInput(c));
    c.output = input;
    EXPECT_TRUE(VectSvgOutputNamesInput(c));
    c.output = dir.path() + QStringLiteral("/./in.png");
    EXPECT_TRUE(VectSvgOutputNamesInput(c));
    // The report's path counts as an output too: a failure for x.svg would be written to
    // x.svg.FAILED.txt, which is the input here.
    c.input = dir.filePath(QStringLiteral("x.svg.FAILED.txt"));
    c.output = dir.filePath(QStringLiteral("x.svg"));
    EXPECT_TRUE(VectSvgOutputNamesInput(c));
}

TEST_F(VectSvgCommandTest, FinishWritesTheSvgOrTheReport) {
    PendingVectorResult result;
    const QString out = dir.filePath(QStringLiteral("out.svg"));
    // Nothing pending: the report, zero regions and patches.
    EXPECT_EQ(FinishVectSvg(result, nullptr, out), 0);
    QFile report(out + QStringLiteral(".FAILED.txt"));
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    EXPECT_EQ(report.readAll(), QByteArray("regions=0 patches=0 identity=False"));
    EXPECT_FALSE(QFile::exists(out));

    // A loop holds its start and then the end point of each segment: (1, 1), (5, 1), (1, 5). The
    // closing edge is not stored; it appears as the Z in the expected path.
    VectorLoop loop;
    loop.Start = {1, 1};
    VectorSegment a, b;
    a.P = {5, 1};
    b.P = {1, 5};
    loop.Segments = SharedArray<VectorSegment>({a, b});
    VectorRegion region;
    region.Color = 0xFFFF0000;
    region.Loops = SharedArray<VectorLoop>({loop});
    const SharedPicture owner = result.StoreVectorResult(RegionList({region}), {}, 8, 8, 0, 1, VectorDrawMode{}, true);
    ASSERT_TRUE(owner);
    // A result that belongs to another picture is not written.
    const QString other = dir.filePath(QStringLiteral("other.svg"));
    // The report still counts the one stored region, although the picture passed in is not its
    // owner. The return value is 0 because the report itself could be written.
    EXPECT_EQ(FinishVectSvg(result, MakeImage(QImage(8, 8, QImage::Format_ARGB32_Premultiplied)), other), 0);
    QFile otherReport(other + QStringLiteral(".FAILED.txt"));
    ASSERT_TRUE(otherReport.open(QIODevice::ReadOnly));
    EXPECT_EQ(otherReport.readAll(), QByteArray("regions=1 patches=0 identity=False"));

    EXPECT_EQ(FinishVectSvg(result, owner, out), 0);
    QFile svg(out);
    ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
    EXPECT_TRUE(svg.readAll().contains("<path fill=\"#FF0000\" stroke=\"#FF0000\" d=\"M1 1L5 1L1 5Z\"/>"));

    // A write that fails (the parent is a regular file) is a failure, for the SVG and
    // for the report.
    EXPECT_EQ(FinishVectSvg(result, owner, input + QStringLiteral("/out.svg")), 1);
    EXPECT_EQ(FinishVectSvg(result, nullptr, input + QStringLiteral("/out.svg")), 1);
}

} // namespace
} // namespace tq
