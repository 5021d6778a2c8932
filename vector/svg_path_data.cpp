/*
 * Reads path text with one forward cursor and appends to a QPainterPath as it goes. Read settles
 * which command letter is in force, and Step fetches that command's operands through Number, Flag
 * and Point before it draws, so a command that breaks off midway adds nothing to the path.
 * Relative operands, and the reflected control points of S and T, depend on the current point and
 * the previous command that Step keeps, so commands must run in text order.
 */
#include "vector/svg_path_data.h"

#include <charconv>
#include <cmath>

namespace tq {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

class PathDataReader {
public:
    explicit PathDataReader(std::string_view d) : d_(d) {}

    QPainterPath Read() {
        SkipSpace();
        char command = 0;
        bool first = true;
        while (i_ < d_.size()) {
            const char c = d_[i_];
            if (IsCommand(c)) {
                // The letter stays in force until the next one, so "L1 2 3 4" runs Step twice with
                // L.
                command = c;
                ++i_;
            } else if (command == 0 || command == 'Z' || command == 'z') {
                break;  // numbers without a command, or after a close
            }
            // The first command must be a move.
            if (first && command != 'M' && command != 'm') break;
            first = false;
            if (!Step(command)) break;
            // Implicit repeats of a move are lines.
            if (command == 'M') command = 'L';
            else if (command == 'm') command = 'l';
            // Operands eat the space behind them, but Z has none, so the space after a Z is
            // skipped here.
            SkipSpace();
        }
        // The path is moved out, so a reader serves for one Read.
        return std::move(path_);
    }

private:
    static bool IsCommand(char c) {
        switch (c) {
            case 'M': case 'm': case 'Z': case 'z': case 'L': case 'l': case 'H': case 'h': case 'V': case 'v':
            case 'C': case 'c': case 'S': case 's': case 'Q': case 'q': case 'T': case 't': case 'A': case 'a':
                return true;
            default: return false;
        }
    }

    void SkipSpace() {
        while (i_ < d_.size() && IsSpace(d_[i_])) ++i_;
    }
    // White space with at most one comma.
    void SkipSeparator() {
        SkipSpace();
        if (i_ < d_.size() && d_[i_] == ',') {
            ++i_;
            SkipSpace();
        }
    }

    // Measures the number by hand first, because numbers may touch: "10-5" is 10 and -5, and
    // "1.5.5" is 1.5 and .5. The cursor and the value change only on success.
    bool Number(double& value) {
        SkipSpace();
        const size_t start = i_;
        size_t j = i_;
        if (j < d_.size() && (d_[j] == '+' || d_[j] == '-')) ++j;
        size_t digits = 0;
        while (j < d_.size() && IsDigit(d_[j])) ++j, ++digits;
        if (j < d_.size() && d_[j] == '.') {
            ++j;
            while (j < d_.size() && IsDigit(d_[j])) ++j, ++digits;
        }
        // A sign or a full stop alone is no number; at least one digit is needed on either side of
        // the stop.
        if (digits == 0) return false;
        if (j < d_.size() && (d_[j] == 'e' || d_[j] == 'E')) {
            size_t k = j + 1;
            if (k < d_.size() && (d_[k] == '+' || d_[k] == '-')) ++k;
            // An exponent counts only with its digits; otherwise the number ends before the "e".
            if (k < d_.size() && IsDigit(d_[k])) {
                while (k < d_.size() && IsDigit(d_[k])) ++k;
                j = k;
            }
        }
        size_t from = start;
        // from_chars takes a minus sign but no plus, so a plus is stepped over.
        if (d_[from] == '+') ++from;
        double v = 0;
        const auto r = std::from_chars(d_.data() + from, d_.data() + j, v);
        // A number too large for a double fails here, which ends the path.
        if (r.ec != std::errc() || !std::isfinite(v)) return false;
        value = v;
        i_ = j;
        SkipSeparator();
        return true;
    }

    bool Flag(bool& value) {
        SkipSpace();
        if (i_ >= d_.size() || (d_[i_] != '0' && d_[i_] != '1')) return false;
        // A flag is exactly one character, so in "0110" after the angle the flags are 0 and 1 and
        // the x coordinate is 10.
        value = d_[i_] == '1';
        ++i_;
        SkipSeparator();
        return true;
    }

    bool Point(QPointF& p, bool relative) {
        double x = 0, y = 0;
        if (!Number(x) || !Number(y)) return false;
        // The current point moves only once the whole command is read, so all three points of a
        // relative C count from the start of the segment.
        p = relative ? QPointF(cur_.x() + x, cur_.y() + y) : QPointF(x, y);
        return true;
    }

    void Cubic(QPointF c1, QPointF c2, QPointF p) {
        path_.cubicTo(c1, c2, p);
        lastControl_ = c2;
        cur_ = p;
    }

    void Quad(QPointF q, QPointF p) {
        const double k = 2.0 / 3.0;
        // The exact cubic form of a quadratic curve: each control lies two thirds of the way from
        // its end to q. With ends 0 and 6 and q at 3, the controls are 2 and 4.
        path_.cubicTo(cur_ + (q - cur_) * k, p + (q - p) * k, p);
        // Keeps q itself, not the cubic controls, since a following T reflects q.
        lastQuad_ = q;
        cur_ = p;
    }

    bool Step(char command) {
        const bool rel = command >= 'a';
        const char upper = static_cast<char>(rel ? command - 32 : command);
        // Saved before it is overwritten, because S and T have to know which command came before
        // them.
        const char previous = previous_;
        previous_ = upper;
        switch (upper) {
            case 'Z':
                path_.closeSubpath();
                // After a close the current point is the start of the subpath, so a relative
                // command that follows counts from there.
                cur_ = start_;
                return true;
            case 'M': {
                QPointF p;
                if (!Point(p, rel)) return false;
                path_.moveTo(p);
                cur_ = start_ = p;
                return true;
            }
            case 'L': {
                QPointF p;
                if (!Point(p, rel)) return false;
                path_.lineTo(p);
                cur_ = p;
                return true;
            }
            case 'H': {
                double x = 0;
                if (!Number(x)) return false;
                cur_.setX(rel ? cur_.x() + x : x);
                path_.lineTo(cur_);
                return true;
            }
            case 'V': {
                double y = 0;
                if (!Number(y)) return false;
                cur_.setY(rel ? cur_.y() + y : y);
                path_.lineTo(cur_);
                return true;
            }
            case 'C': {
                QPointF c1, c2, p;
                if (!Point(c1, rel) || !Point(c2, rel) || !Point(p, rel)) return false;
                Cubic(c1, c2, p);
                return true;
            }
            case 'S': {
                QPointF c2, p;
                if (!Point(c2, rel) || !Point(p, rel)) return false;
                // The last control mirrored through the current point: with the point at 10 and
                // the control at 8 it is 12. After any command but C or S there is nothing to
                // mirror and the control is the current point.
                const QPointF c1 = (previous == 'C' || previous == 'S') ? cur_ * 2 - lastControl_ : cur_;
                Cubic(c1, c2, p);
                return true;
            }
            case 'Q': {
                QPointF q, p;
                if (!Point(q, rel) || !Point(p, rel)) return false;
                Quad(q, p);
                return true;
            }
            case 'T': {
                QPointF p;
                if (!Point(p, rel)) return false;
                // Without a Q or T before it, q falls on the current point and the curve is a
                // straight line.
                const QPointF q = (previous == 'Q' || previous == 'T') ? cur_ * 2 - lastQuad_ : cur_;
                Quad(q, p);
                return true;
            }
            case 'A': {
                double rx = 0, ry = 0, angle = 0;
                bool large = false, sweep = false;
                QPointF p;
                if (!Number(rx) || !Number(ry) || !Number(angle) || !Flag(large) || !Flag(sweep) || !Point(p, rel))
                    return false;
                Arc(std::fabs(rx), std::fabs(ry), angle, large, sweep, p);
                return true;
            }
            default: return false;
        }
    }

    // An elliptical arc from the current point to p (endpoint form), as cubics of at
    // most a quarter turn each.
    void Arc(double rx, double ry, double angleDeg, bool large, bool sweep, QPointF p) {
        const QPointF p0 = cur_;
        // Set before the early returns, so each way out leaves the current point at p.
        cur_ = p;
        if (p0 == p) return;
        // A zero radius gives a straight line, and must leave here because the radii are divisors
        // below.
        if (rx == 0 || ry == 0) {
            path_.lineTo(p);
            return;
        }
        const double phi = angleDeg * M_PI / 180.0;
        const double cosPhi = std::cos(phi), sinPhi = std::sin(phi);
        const double dx = (p0.x() - p.x()) / 2, dy = (p0.y() - p.y()) / 2;
        // Half the chord, turned into the axes of the ellipse.
        const double x1 = cosPhi * dx + sinPhi * dy;
        const double y1 = -sinPhi * dx + cosPhi * dy;
        const double lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
        // The radii cannot span the two points, so both grow until they just do. With radii 1 and
        // points 4 apart, lambda is 4 and the radii become 2.
        if (lambda > 1) {
            const double s = std::sqrt(lambda);
            rx *= s;
            ry *= s;
        }
        const double num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
        const double den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
        // Rounding can push the numerator just below zero when the radii only just fit; the clamp
        // keeps the root from giving NaN.
        double coef = den > 0 ? std::sqrt(std::max(0.0, num / den)) : 0;
        // Two ellipses fit the end points; the sign picks the centre that suits the two flags.
        if (large == sweep) coef = -coef;
        const double cx1 = coef * rx * y1 / ry;
        const double cy1 = -coef * ry * x1 / rx;
        const double cx = cosPhi * cx1 - sinPhi * cy1 + (p0.x() + p.x()) / 2;
        const double cy = sinPhi * cx1 + cosPhi * cy1 + (p0.y() + p.y()) / 2;
        auto angleOf = [](double ux, double uy, double vx, double vy) {
            return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
        };
        const double ux = (x1 - cx1) / rx, uy = (y1 - cy1) / ry;
        const double vx = (-x1 - cx1) / rx, vy = (-y1 - cy1) / ry;
        const double theta1 = angleOf(1, 0, ux, uy);
        double delta = angleOf(ux, uy, vx, vy);
        // atan2 gives the shorter way round. A full turn is added or taken off when the sweep flag
        // asks for the other direction, so -90 degrees with sweep set becomes 270.
        if (!sweep && delta > 0) delta -= 2 * M_PI;
        else if (sweep && delta < 0) delta += 2 * M_PI;
        if (!std::isfinite(delta) || !std::isfinite(cx) || !std::isfinite(cy)) {
            path_.lineTo(p);
            return;
        }
        // The small allowance keeps a rounding error from adding a piece: a half turn that comes
        // out as 2.0000000001 quarters still makes two.
        const int pieces = std::max(1, static_cast<int>(std::ceil(std::fabs(delta) / (M_PI / 2) - 1e-9)));
        const double step = delta / pieces;
        // Handle length for a cubic that follows the arc, about 0.5523 for a quarter turn. It is
        // negative when the step is, which turns the handles to the direction of travel.
        const double t = 4.0 / 3.0 * std::tan(step / 4);
        auto onEllipse = [&](double a) {
            const double ex = rx * std::cos(a), ey = ry * std::sin(a);
            return QPointF(cosPhi * ex - sinPhi * ey + cx, sinPhi * ex + cosPhi * ey + cy);
        };
        auto derivative = [&](double a) {
            const double ex = -rx * std::sin(a), ey = ry * std::cos(a);
            return QPointF(cosPhi * ex - sinPhi * ey, sinPhi * ex + cosPhi * ey);
        };
        double a = theta1;
        QPointF from = p0;
        for (int k = 0; k < pieces; ++k) {
            const double b = a + step;
            // The last piece ends on p itself, so rounding leaves no gap before the next command.
            const QPointF to = k == pieces - 1 ? p : onEllipse(b);
            path_.cubicTo(from + derivative(a) * t, to - derivative(b) * t, to);
            from = to;
            a = b;
        }
    }

    std::string_view d_;
    size_t i_ = 0;
    QPainterPath path_;
    // The two last controls mean something only while previous_ is C or S, or Q or T; Step checks
    // that before it uses them.
    QPointF cur_, start_, lastControl_, lastQuad_;
    char previous_ = 0;
};

} // namespace

QPainterPath ParseSvgPathData(std::string_view d) { return PathDataReader(d).Read(); }

} // namespace tq
