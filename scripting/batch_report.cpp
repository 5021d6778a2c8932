/*
 * Builds the texts a batch shows its user, some from plain counts and the closing one from a tally
 * filled while the run goes on. A sentence is translated first and gets its numbers or error text
 * afterwards, so the lookup uses the fixed English wording. The closing message reads the tally
 * without changing it, so the tally must be cleared before it serves another run.
 */
#include "scripting/batch_report.h"

#include "core/translation.h"

#include <QFileInfo>

#include <initializer_list>

namespace tq {

namespace {

QString ReasonText(BatchMiss reason, const QString& detail) {
    switch (reason) {
    case BatchMiss::LoadFailed: return Translate(QStringLiteral("could not be loaded"));
    case BatchMiss::TreatmentFailed: return Translate(QStringLiteral("the effect did not finish"));
    case BatchMiss::ScriptFailed: return Translate(QStringLiteral("the script stopped: %s")).replace(QLatin1String("%s"), detail);
    case BatchMiss::SaveFailed: return Translate(QStringLiteral("could not be saved: %s")).replace(QLatin1String("%s"), detail);
    }
    return {};
}

// `text` with its "%d" placeholders filled in order (a translation without them stays).
QString WithNumbers(QString text, std::initializer_list<int> numbers) {
    qsizetype from = 0;
    for (int n : numbers) {
        const qsizetype at = text.indexOf(QLatin1String("%d"), from);
        if (at < 0) break;
        const QString digits = QString::number(n);
        text.replace(at, 2, digits);
        // The search resumes behind the digits just inserted, so the next number goes to the next
        // placeholder: {3, 12} turns "%d of %d" into "3 of 12".
        from = at + digits.size();
    }
    return text;
}

} // namespace

QString BatchCountText(int count) {
    if (count <= 0) return Translate(QStringLiteral("No images selected yet"));
    if (count == 1) return Translate(QStringLiteral("1 image selected"));
    return WithNumbers(Translate(QStringLiteral("%d images selected")), {count});
}

QString BatchProgressText(int index, int count) {
    return WithNumbers(Translate(QStringLiteral("Processing image %d of %d...")), {index, count});
}

void BatchTally::Missed(const QString& sourcePath, BatchMiss reason, const QString& detail) {
    // The folder is dropped here, since the closing message prints the bare file name.
    misses_.push_back({QFileInfo(sourcePath).fileName(), reason, detail});
}

void BatchTally::Clear() {
    written_ = 0;
    misses_.clear();
}

QString BatchTally::ClosingMessage(int listCount) const {
    // `listCount` is not checked against the tally: a run stopped early may say 3 of 10 and list
    // fewer than seven misses.
    QString text = WithNumbers(Translate(QStringLiteral("Batch complete: %d of %d images processed.")), {written_, listCount});
    if (misses_.empty()) return text;
    text += QStringLiteral("\n\n") + Translate(QStringLiteral("No result was written for:"));
    for (const Miss& miss : misses_)
        text += u'\n' + miss.name + QStringLiteral(" (") + ReasonText(miss.reason, miss.detail) + u')';
    return text;
}

} // namespace tq
