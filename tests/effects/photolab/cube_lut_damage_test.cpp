// Damaged .cube files: table entries no picture can be looked up in (NaN, infinite, or
// far beyond any colour: the lookup's arithmetic turned 3e38 into NaN and that into
// an integer) are refused when read, and a named pipe is never opened.
#include "effects/photolab/cube_lut.h"

#include "fifo_feeder.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tq {
namespace {

// Builds small .cube texts in memory from a header, rows of zeros and one odd row, and checks both
// the parsed size and the exact message. A size of 2 needs 2 x 2 x 2 = 8 rows, which is why the
// row counts in the texts add up to 8. The last test goes through the file reader instead, with a
// named pipe in place of a file.
QByteArray Zeros(int count) { return QByteArray("0 0 0\n").repeated(count); }

TEST(CubeLutDamage, EntriesNoColourCanBeAreRefused) {
    // Rows are counted from 1 and the header lines are left out: five rows of zeros put the bad
    // one at row 6.
    const QString rowProblem =
        QStringLiteral("the LUT file's row %1 holds a value that is not a finite number from -65504 to 65504");
    // A refused text has size 0 and a message, an accepted one size 2 and an empty message.
    struct Case {
        const char* what;
        QByteArray text;
        int size;
        QString problem;
    } cases[] = {
        {"3e38 in the first row", "LUT_3D_SIZE 2\n3e38 0 0\n" + Zeros(7), 0, rowProblem.arg(1)},
        {"-3e38 in the last row", "LUT_3D_SIZE 2\n" + Zeros(7) + "0 0 -3e38\n", 0, rowProblem.arg(8)},
        {"beyond a float", "LUT_3D_SIZE 2\n" + Zeros(3) + "0 1e39 0\n" + Zeros(4), 0, rowProblem.arg(4)},
        {"NaN written out", "LUT_3D_SIZE 2\n" + Zeros(1) + "0 nan 0\n" + Zeros(6), 0, rowProblem.arg(2)},
        {"infinity written out", "LUT_3D_SIZE 2\n" + Zeros(5) + "0 0 -inf\n" + Zeros(2), 0, rowProblem.arg(6)},
        {"just past the bound", "LUT_3D_SIZE 2\n65505 0 0\n" + Zeros(7), 0, rowProblem.arg(1)},
        {"the bound itself", "LUT_3D_SIZE 2\n65504 -65504 0\n" + Zeros(7), 2, QString()},
        {"colours beyond white, as tables of high range hold", "LUT_3D_SIZE 2\n12.5 -0.25 3\n" + Zeros(7), 2,
         QString()},
        {"a domain bound far beyond", "LUT_3D_SIZE 2\nDOMAIN_MAX 3e38 1 1\n" + Zeros(8), 0,
         QStringLiteral("the LUT file's DOMAIN_MAX is beyond 65504")},
        {"rows past the announced ones are not read", "LUT_3D_SIZE 2\n" + Zeros(8) + "3e38 0 0\n", 2, QString()},
    };
    for (const Case& c : cases) {
        const CubeLut lut = ParseCubeLUTBytes(c.text);
        EXPECT_EQ(lut.size, c.size) << c.what;
        EXPECT_EQ(lut.problem, c.problem) << c.what;
    }
}

TEST(CubeLutDamage, ANamedPipeIsNotOpened) {
    QTemporaryDir dir;
    const QString pipe = dir.filePath("look.cube");
    // The pipe offers a complete, valid table, so a refusal can only come from the kind of file it
    // is.
    testing::FifoFeeder feeder(pipe, "LUT_3D_SIZE 2\n" + Zeros(8));
    ASSERT_TRUE(feeder.Made());
    const CubeLut lut = ParseCubeLUTFile(pipe);
    EXPECT_EQ(lut.size, 0);
    EXPECT_EQ(lut.problem, QStringLiteral("the LUT file is not a regular file"));
    // No reader at all shows that the pipe was turned down before opening, not after; opening one
    // can block until a writer appears.
    EXPECT_EQ(feeder.Readers(), 0);
}

} // namespace
} // namespace tq
