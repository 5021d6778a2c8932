/*
 * Works out where a batch result is written, in two steps: a pure path computation from the source
 * and the settings, then a check that moves the path to a free name. The second step remembers the
 * names it gave out, so one object has to serve a whole run and be cleared before the next.
 */
#include "scripting/batch_result_names.h"

#include <QFileInfo>

namespace tq {

namespace {

// The extension with its dot ("" when the name has none), as the name spells it.
QString ExtensionOf(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    // A leading dot starts a hidden name, not an extension: ".png" gives "", "a.tar.gz" gives
    // ".gz".
    return dot <= 0 ? QString() : name.mid(dot);
}

QString WithoutExtension(const QString& path) {
    return path.left(path.size() - ExtensionOf(path).size());
}

} // namespace

bool IsKeptResultExtension(const QString& extension) {
    const QString e = extension.toLower();
    return e == QLatin1String(".jpg") || e == QLatin1String(".jpeg") || e == QLatin1String(".png") ||
           e == QLatin1String(".webp");
}

QString BatchOutputPath(const QString& sourcePath, const QString& destDir, const QString& suffix,
                        const QString& batchFormat, bool vectorResult) {
    const QFileInfo source(sourcePath);
    QString folder = destDir.isEmpty() ? source.absolutePath() : destDir;
    if (!folder.endsWith(u'/')) folder += u'/';
    const QString base = WithoutExtension(source.fileName());
    const QString format = batchFormat.toLower();
    const QString sourceExtension = ExtensionOf(sourcePath).toLower();
    QString extension;
    // The first match wins. With no batch format, "/in/a.HEIC" and suffix "_x" give "/in/a_x.png".
    if (vectorResult)
        extension = QStringLiteral(".svg");
    else if (format == QLatin1String(".jpg") || format == QLatin1String(".png") || format == QLatin1String(".webp"))
        extension = format;
    else if (IsKeptResultExtension(sourceExtension))
        extension = sourceExtension;
    else
        extension = QStringLiteral(".png");
    return folder + base + suffix + extension;
}

BatchResultNames::BatchResultNames(ExistsFunc exists) : exists_(std::move(exists)) {
    // Calling an empty std::function throws, so the default has to be in place before Taken runs.
    if (!exists_) exists_ = [](const QString& path) { return QFileInfo::exists(path); };
}

bool BatchResultNames::Taken(const QString& path) const {
    // The set covers names handed out whose files are not on disk yet.
    return handedOut_.contains(path.toCaseFolded()) || exists_(path);
}

QString BatchResultNames::Unique(const QString& path) {
    const QString extension = ExtensionOf(path);
    const QString stem = path.left(path.size() - extension.size());
    QString candidate = path;
    // The counter is put on the original stem each time, giving "a (2).png", then "a (3).png", not
    // "a (2) (3).png".
    for (int n = 2; Taken(candidate); ++n) candidate = stem + QStringLiteral(" (%1)").arg(n) + extension;
    handedOut_.insert(candidate.toCaseFolded());
    return candidate;
}

} // namespace tq
