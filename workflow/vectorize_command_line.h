#pragma once
// The developer mode "-vectsvg": run Vectorize on one picture and write its vector
// result as an SVG file, or a failure report beside it. The command line and the final
// step live here; the window drives the run (app/vectorize_command_line_run.h).
#include "gfx/image.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>

namespace tq {

class PendingVectorResult;

// The mode's arguments after the program path: "-vectsvg" (any ASCII case), the input
// picture (must exist), the output SVG, optional P1..P5 (defaults 24, 40, 50, 35, 55),
// an optional dump folder and an optional "undoredo".
struct VectSvgCommand {
    QString input, output;
    std::array<int, 5> params{24, 40, 50, 35, 55};
    QString dumpFolder;
    bool undoRedo = false;
};

// Argument `index` (1 = the first after the program path) as an integer; `fallback`
// when there are fewer arguments or it is not an integer.
int ParamIntOrDefault(const QStringList& argumentsAfterProgram, int index, int fallback);

// The mode, when the arguments ask for it: at least three, the first "-vectsvg", the
// second an existing file. Nothing otherwise.
std::optional<VectSvgCommand> ParseVectSvgCommand(const QStringList& argumentsAfterProgram);

// True when the output names the input picture (or its report would): such a command
// is refused, so that the picture is never overwritten.
bool VectSvgOutputNamesInput(const VectSvgCommand& command);

// The report's line: "regions=%d patches=%d identity=%s" with "True" or "False".
QString VectSvgFailureLine(int regions, int patches, bool identity);

// The end of a run: the pending result is good when it holds a region or a patch and
// belongs to `shown` (the result picture); good, it is written to `output` as SVG
// (anti-aliased), else the report goes to `output` + ".FAILED.txt". 0 when the write
// succeeded, 1 when it failed (a message on stderr).
int FinishVectSvg(PendingVectorResult& result, const SharedPicture& shown, const QString& output);

} // namespace tq
