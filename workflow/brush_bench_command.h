#pragma once
// The developer mode "-brushbench": the brushed-effect benchmarks on one picture. The
// command line lives here; the window drives the run (app/brush_bench_command_line_run.h).
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace tq {

enum class BrushBenchMode { Bench, BenchApp, Verify, Work, Full };

// The mode's arguments after the program path: "-brushbench" (any ASCII case), the
// picture (must exist), the output folder, an optional effect list ("," separated or
// "all"), an optional mode word ("full", "work", "verify", "app", any case) and an
// optional parameter list. `error` says why a list could not be read; such a command
// runs nothing.
struct BrushBenchCommand {
    QString input, outDir;
    std::vector<int> effects;
    BrushBenchMode mode = BrushBenchMode::Bench;
    std::vector<int> params;
    QString error;
};

// The 38 effects measured when no list (or "all") is given.
const std::vector<int>& DefaultBrushBenchEffects();

// The mode, when the arguments ask for it: at least three, the first "-brushbench",
// the second an existing file. Nothing otherwise.
std::optional<BrushBenchCommand> ParseBrushBenchCommand(const QStringList& argumentsAfterProgram);

} // namespace tq
