/*
 * Turns command-line arguments into a brush bench request. Arguments that do not form the command
 * yield nothing, while a malformed number list still yields a command, with its error text set.
 */
#include "workflow/brush_bench_command.h"

#include <QFileInfo>

namespace tq {

namespace {

// The numbers of `list` split at ","; false when a piece is not an integer.
bool ReadNumbers(const QString& list, std::vector<int>& out) {
    out.clear();
    // Empty pieces are kept by split and fail the conversion, so "1,,2" and an empty list are both
    // rejected. Numbers read before the bad piece stay in out.
    for (const QString& piece : list.split(QLatin1Char(','))) {
        bool ok = false;
        const int n = piece.trimmed().toInt(&ok);
        if (!ok) return false;
        out.push_back(n);
    }
    return true;
}

bool Is(const QString& a, const char* word) { return a.compare(QLatin1String(word), Qt::CaseInsensitive) == 0; }

} // namespace

const std::vector<int>& DefaultBrushBenchEffects() {
    // Built on the first call and then shared, so the returned reference stays valid.
    static const std::vector<int> list = [] {
        std::vector<int> l = {100, 101, 102, 103, 104, 200, 201, 202, 203, 204};
        for (int e = 300; e <= 312; ++e) l.push_back(e);
        for (int e = 400; e <= 405; ++e) l.push_back(e);
        for (int e = 500; e <= 508; ++e) l.push_back(e);
        return l;
    }();
    return list;
}

std::optional<BrushBenchCommand> ParseBrushBenchCommand(const QStringList& args) {
    // The size test comes first because the later tests index the arguments.
    if (args.size() < 3 || !Is(args[0], "-brushbench") || !QFileInfo(args[1]).isFile()) return std::nullopt;
    BrushBenchCommand c;
    c.input = args[1];
    c.outDir = args[2];
    if (args.size() >= 4 && args[3] != QLatin1String("all")) {
        if (!ReadNumbers(args[3], c.effects)) c.error = QStringLiteral("the effect list is not numbers: ") + args[3];
    } else {
        c.effects = DefaultBrushBenchEffects();
    }
    if (args.size() >= 5) {
        const QString& m = args[4];
        // An unknown word falls back to Bench without an error.
        c.mode = Is(m, "full")     ? BrushBenchMode::Full
                 : Is(m, "work")   ? BrushBenchMode::Work
                 : Is(m, "verify") ? BrushBenchMode::Verify
                 : Is(m, "app")    ? BrushBenchMode::BenchApp
                                   : BrushBenchMode::Bench;
    }
    // Skipped after a bad effect list, so the first error is the one reported.
    if (args.size() >= 6 && c.error.isEmpty() && !ReadNumbers(args[5], c.params))
        c.error = QStringLiteral("the parameter list is not numbers: ") + args[5];
    return c;
}

} // namespace tq
