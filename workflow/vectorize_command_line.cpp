/*
 * Reads the arguments of a command-line vectorising run and ends that run with either an SVG or a
 * one-line report. Parsing does not compare the file names, so the caller has to ask
 * VectSvgOutputNamesInput before anything is written. FinishVectSvg works from one snapshot of the
 * result's state, and its 0 means that a file was written, not that the vectorising succeeded.
 */
#include "workflow/vectorize_command_line.h"

#include "vector/pending_vector_result.h"
#include "vector/svg_writer.h"

#include <QFileInfo>
#include <QSaveFile>

#include <cstdio>
#include <exception>

namespace tq {

int ParamIntOrDefault(const QStringList& args, int index, int fallback) {
    if (index < 1 || index > args.size()) return fallback;
    bool ok = false;
    // Text that is empty, not a number or too large for an int leaves ok false, which selects the
    // fallback.
    const int v = args[index - 1].trimmed().toInt(&ok);
    return ok ? v : fallback;
}

std::optional<VectSvgCommand> ParseVectSvgCommand(const QStringList& args) {
    if (args.size() < 3 || args[0].compare(QLatin1String("-vectsvg"), Qt::CaseInsensitive) != 0 || !QFileInfo(args[1]).isFile())
        return std::nullopt;
    VectSvgCommand c;
    c.input = args[1];
    c.output = args[2];
    const std::array<int, 5> defaults{24, 40, 50, 35, 55};
    // The index is 1-based: i = 0 asks for argument 4, which is args[3], and i = 4 ends at
    // args[7]. The dump folder therefore follows at args[8].
    for (int i = 0; i < 5; ++i) c.params[size_t(i)] = ParamIntOrDefault(args, 4 + i, defaults[size_t(i)]);
    if (args.size() >= 9) c.dumpFolder = args[8];
    c.undoRedo = args.size() >= 10 && args[9].compare(QLatin1String("undoredo"), Qt::CaseInsensitive) == 0;
    return c;
}

bool VectSvgOutputNamesInput(const VectSvgCommand& command) {
    const QFileInfo input(command.input);
    for (const QString& written : {command.output, command.output + QStringLiteral(".FAILED.txt")}) {
        const QFileInfo out(written);
        if (out.absoluteFilePath() == input.absoluteFilePath()) return true;
        // Canonical paths resolve links, so an output that links to the input is found too. They
        // are empty for a missing file, hence both guards.
        if (out.exists() && !input.canonicalFilePath().isEmpty() && out.canonicalFilePath() == input.canonicalFilePath())
            return true;
    }
    return false;
}

QString VectSvgFailureLine(int regions, int patches, bool identity) {
    return QStringLiteral("regions=%1 patches=%2 identity=%3")
        .arg(regions)
        .arg(patches)
        .arg(identity ? QStringLiteral("True") : QStringLiteral("False"));
}

int FinishVectSvg(PendingVectorResult& result, const SharedPicture& shown, const QString& output) {
    const VectorResultState state = result.State();
    // Testing shown first keeps a null picture from matching a null owner.
    const bool identity = shown && state.VectOwnerImage == shown;
    const bool good = (!state.VectRegions.empty() || !state.VectPatches.empty()) && identity;
    try {
        if (good) {
            SaveVectorResultSVG(result, output, true);
            return 0;
        }
        const QString report = output + QStringLiteral(".FAILED.txt");
        QSaveFile file(report);
        const QByteArray line = VectSvgFailureLine(state.VectRegions.size(), state.VectPatches.size(), identity).toUtf8();
        // QSaveFile replaces the target only in commit, so a failed open or write leaves an
        // earlier report as it was.
        if (!file.open(QIODevice::WriteOnly) || file.write(line) != line.size() || !file.commit()) {
            std::fprintf(stderr, "-vectsvg: cannot write %s\n", qPrintable(report));
            return 1;
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "-vectsvg: cannot write %s\n", e.what());
        return 1;
    }
}

} // namespace tq
