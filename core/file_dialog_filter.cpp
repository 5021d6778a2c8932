/*
 * Splits the filter at "|", takes the parts two by two as description and patterns, and joins the
 * rewritten pairs with ";;".
 */
#include "core/file_dialog_filter.h"

#include <QStringList>

namespace tq {

namespace {

// "Description (*.a;*.b)" -> "Description".
QString WithoutPatternTail(QString description) {
    description = description.trimmed();
    if (description.endsWith(QLatin1Char(')'))) {
        const qsizetype open = description.lastIndexOf(QLatin1Char('('));
        // The tail is cut only when a star follows the last "(": "Photos (old)" keeps its
        // brackets.
        if (open >= 0 && description.indexOf(QLatin1Char('*'), open) > open) description = description.left(open).trimmed();
    }
    return description;
}

} // namespace

QString QtFileDialogFilter(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList entries;
    // With an odd number of parts the last description has no patterns and gets "*" below.
    for (qsizetype k = 0; k < parts.size(); k += 2) {
        const QString description = WithoutPatternTail(parts[k]);
        QStringList patterns;
        if (k + 1 < parts.size()) {
            for (const QString& piece : parts[k + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
                const QString pattern = piece.trimmed();
                if (pattern.isEmpty()) continue;
                patterns << (pattern == QLatin1String("*.*") ? QStringLiteral("*") : pattern);
            }
        }
        // A filter ending in "|" leaves one empty last part, which gives no entry.
        if (description.isEmpty() && patterns.isEmpty()) continue;
        if (patterns.isEmpty()) patterns << QStringLiteral("*");
        entries << description + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return entries.join(QStringLiteral(";;"));
}

} // namespace tq
