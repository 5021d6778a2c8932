#include "vector/svg_path_data.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <string>
#include <vector>

namespace tq {
namespace {

// The path's elements as text: M, L and C with their points (numbers rounded to
// thousandths), one element after the other.
std::string Dump(const QPainterPath& path) {
    std::string out;
    auto num = [](double v) {
        const double r = std::round(v * 1000) / 1000;
        char b[32];
        std::snprintf(b, sizeof b, "%g", r == 0 ? 0.0 : r);
        return std::string(b);
    };
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element& e = path.elementAt(i);
        if (!out.empty()) out += ' ';
        switch (e.type) {
            case QPainterPath::MoveToElement: out += 'M'; break;
            case QPainterPath::LineToElement: out += 'L'; break;
            case QPainterPath::CurveToElement: out += 'C'; break;
            case QPainterPath::CurveToDataElement: break;
        }
        out += num(e.x) + "," + num(e.y);
    }
    return out;
}

TEST(SvgPathData, Grammar) {
    struct Case {
        const char* d;
        const char* elements;
    };
    // A closed contour ends with Qt's line back to its start (when not already there).
    const Case cases[] = {
        {"M10 20L30 20L20 35Z", "M10,20 L30,20 L20,35 L10,20"},
        {"m10 20l20 0l-10 15z", "M10,20 L30,20 L20,35 L10,20"},
        {"M10,20 30,20 20,35", "M10,20 L30,20 L20,35"},          // implicit lines after a move
        {"m10 20 20 0 -10 15", "M10,20 L30,20 L20,35"},          // relative ones
        {"M0 0H10V5H0", "M0,0 L10,0 L10,5 L0,5"},
        {"M1 1h10v5h-10", "M1,1 L11,1 L11,6 L1,6"},
        {"M0 0C1 2 3 4 5 6", "M0,0 C1,2 3,4 5,6"},
        {"M0 0c1 2 3 4 5 6 1 1 2 2 3 3", "M0,0 C1,2 3,4 5,6 C6,7 7,8 8,9"},
        {"M0 0C1 2 3 4 5 6S9 10 11 12", "M0,0 C1,2 3,4 5,6 C7,8 9,10 11,12"},  // reflected control
        {"M0 0S9 10 11 12", "M0,0 C0,0 9,10 11,12"},             // no curve before: the current point
        {"M0 0Q3 6 6 0", "M0,0 C2,4 4,4 6,0"},
        {"M0 0Q3 6 6 0T12 0", "M0,0 C2,4 4,4 6,0 C8,-4 10,-4 12,0"},
        {"M0 0q3 6 6 0t6 0", "M0,0 C2,4 4,4 6,0 C8,-4 10,-4 12,0"},
        {"M0 0T6 0", "M0,0 C0,0 2,0 6,0"},
        {"M1.5.5.25-.75", "M1.5,0.5 L0.25,-0.75"},                  // numbers run together
        {"M1e1 2E-1l1e+1,0", "M10,0.2 L20,0.2"},
        {"M0 0L10 0ZL0 10Z", "M0,0 L10,0 L0,0 M0,0 L0,10 L0,0"},   // after a close: from the start
        {"M0 0L10 0Zm5 5l1 0", "M0,0 L10,0 L0,0 M5,5 L6,5"},
        // Errors end the path; what came before stays.
        {"M0 0L10 0L10", "M0,0 L10,0"},
        {"M0 0L10 0X20 20", "M0,0 L10,0"},
        {"L10 10", ""},
        {"M0 0L10 0Z 5 5", "M0,0 L10,0 L0,0"},
        {"M0 0 L1e999 0", "M0,0"},
        {"", ""},
        {"M 0,,0", ""},
        // Arcs: a degenerate radius is a line, equal end points nothing.
        {"M0 0A0 5 0 0 1 10 0", "M0,0 L10,0"},
        {"M0 0A5 5 0 0 1 0 0L1 1", "M0,0 L1,1"},
        // A half circle of radius 5 from (0,0) to (10,0), sweep positive (through y < 0
        // in y-down coordinates): two quarter turns.
        {"M0 0A5 5 0 0 1 10 0", "M0,0 C0,-2.761 2.239,-5 5,-5 C7.761,-5 10,-2.761 10,0"},
        {"M0 0a5 5 0 0 0 10 0", "M0,0 C0,2.761 2.239,5 5,5 C7.761,5 10,2.761 10,0"},
        // Flags written together, radius too small: scaled up to reach.
        {"M0 0A1 1 0 0110 0", "M0,0 C0,-2.761 2.239,-5 5,-5 C7.761,-5 10,-2.761 10,0"},
        {"M0 0A1 1 0 0 2 10 0", "M0,0"},
    };
    for (const Case& c : cases) EXPECT_EQ(Dump(ParseSvgPathData(c.d)), c.elements) << c.d;
}

TEST(SvgPathData, LargeArcTakesTheLongWay) {
    // From (0,0) to (5,-5) on a circle of radius 5 around (5,0): the short way is a
    // quarter turn, the long way three quarters.
    const QPainterPath small = ParseSvgPathData("M0 0A5 5 0 0 1 5 -5");
    const QPainterPath large = ParseSvgPathData("M0 0A5 5 0 1 0 5 -5");
    EXPECT_EQ(small.elementCount(), 1 + 3);
    EXPECT_EQ(large.elementCount(), 1 + 9);
    EXPECT_NEAR(large.boundingRect().bottom(), 5, 1e-6);
    EXPECT_NEAR(large.boundingRect().right(), 10, 1e-6);
    // Every point of the long way lies on the circle.
    for (qreal t = 0; t <= 1; t += 0.05) {
        const QPointF p = large.pointAtPercent(t);
        EXPECT_NEAR(std::hypot(p.x() - 5, p.y()), 5, 0.01) << t;
    }
}

} // namespace
} // namespace tq

namespace tq {
namespace {

// Letters and numbers of a path's text, the numbers compared within a thousandth.
bool SamePathText(const std::string& a, const std::string& b) {
    auto tokens = [](const std::string& s) {
        std::vector<std::string> out;
        std::string cur;
        for (char c : s) {
            if (c == ' ' || c == ',') {
                if (!cur.empty()) out.push_back(cur), cur.clear();
            } else if (std::isalpha(static_cast<unsigned char>(c)) && c != 'e') {
                if (!cur.empty()) out.push_back(cur), cur.clear();
                out.push_back(std::string(1, c));
            } else {
                cur += c;
            }
        }
        if (!cur.empty()) out.push_back(cur);
        return out;
    };
    const auto x = tokens(a), y = tokens(b);
    if (x.size() != y.size()) return false;
    for (size_t i = 0; i < x.size(); ++i) {
        if (std::isalpha(static_cast<unsigned char>(x[i][0]))) {
            if (x[i] != y[i]) return false;
        } else if (std::fabs(std::stod(x[i]) - std::stod(y[i])) > 2e-3 * std::max(1.0, std::fabs(std::stod(x[i])))) {
            return false;
        }
    }
    return true;
}

// The table scripts/svg_npm_checks.sh makes with the npm package svgpath: each line a
// path and what svgpath makes of it (absolute, shorthands and arcs as curves,
// quadratics raised to cubics). Skipped without the table.
TEST(SvgPathData, AgainstSvgpathTable) {
    const QString table = qEnvironmentVariable("TM_SVGPATH_TABLE");
    if (table.isEmpty()) GTEST_SKIP() << "TM_SVGPATH_TABLE not set (scripts/svg_npm_checks.sh)";
    QFile f(table);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    int compared = 0;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const int tab = line.indexOf('\t');
        if (tab < 0) continue;
        const std::string d = line.left(tab).toStdString(), expected = line.mid(tab + 1).toStdString();
        const std::string ours = Dump(ParseSvgPathData(d));
        EXPECT_TRUE(SamePathText(ours, expected)) << d << "\n ours:    " << ours << "\n svgpath: " << expected;
        ++compared;
    }
    std::printf("[ svgpath  ] %d paths compared\n", compared);
    EXPECT_GT(compared, 0);
}

} // namespace
} // namespace tq
