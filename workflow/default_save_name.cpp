/*
 * Builds the proposed save name by cutting the opened file's path at its last slash and last dot
 * and putting the effect suffix and a supported extension in place of the old ending. The
 * extension is settled first, because the preselected format row is derived from it.
 * ReplaceExtension uses the same dot search, so both agree on what an extension is.
 */
#include "workflow/default_save_name.h"

#include "workflow/effect_catalogue.h"


namespace tq {
namespace {

// The position of the extension's dot in `fileName`, or -1: the last dot after the
// last folder separator.
qsizetype ExtensionDot(const QString& fileName) {
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // In "/a.b/pic" the dot belongs to the folder, so there is no extension. With neither dot nor
    // slash both searches give -1 and the result is -1.
    return dot > fileName.lastIndexOf(u'/') ? dot : -1;
}

} // namespace

QString DefaultSaveName::FilePath() const {
    if (folder.isEmpty()) return fileName;
    // The root folder already ends in a slash; adding another would give "//name".
    if (folder.endsWith(u'/')) return folder + fileName;
    return folder + u'/' + fileName;
}

QString DefaultSaveExtension(const QString& sourceFileName, bool vectorAvailable) {
    // The vector format is expected as the last row of SaveFormats(), so a format added to that
    // table must go before it.
    if (vectorAvailable) return QString::fromLatin1(SaveFormats().back().extension);
    const qsizetype dot = ExtensionDot(sourceFileName);
    QString ext = dot >= 0 ? sourceFileName.mid(dot).toLower() : QString();
    if (ext == QLatin1String(".jpeg")) ext = QStringLiteral(".jpg");
    if (ext != QLatin1String(".jpg") && ext != QLatin1String(".png") && ext != QLatin1String(".webp"))
        ext = QStringLiteral(".png");
    return ext;
}

DefaultSaveName MakeDefaultSaveName(const QString& sourceFileName, int effect, std::span<const int> values,
                                 bool vectorAvailable, const QString& suffixSetting) {
    DefaultSaveName r;
    QString extension;
    if (sourceFileName.isEmpty()) {
        extension = QString::fromLatin1(vectorAvailable ? SaveFormats().back().extension : SaveFormats()[1].extension);
        r.fileName = QString::fromLatin1(kUntitledSaveName) + extension;
    } else {
        const qsizetype sep = sourceFileName.lastIndexOf(u'/');
        // A bare name has no folder of its own (the dialog keeps its current one).
        if (sep >= 0) r.folder = sep == 0 ? QStringLiteral("/") : sourceFileName.left(sep);
        const QString name = sourceFileName.mid(sep + 1);
        const qsizetype dot = ExtensionDot(name);
        extension = DefaultSaveExtension(name, vectorAvailable);
        // "/pics/Cat.JPEG" with the suffix "_TQ" gives the folder "/pics" and the name
        // "Cat_TQ.jpg".
        r.fileName = (dot >= 0 ? name.left(dot) : name) + EffectSuffix(effect, values, suffixSetting) + extension;
    }
    r.formatIndex = PreselectedSaveFormat(extension, vectorAvailable);
    return r;
}

DefaultSaveName MakeDefaultSaveName(const QString& sourceFileName, int effect, std::span<const int> values,
                                 bool vectorAvailable) {
    return MakeDefaultSaveName(sourceFileName, effect, values, vectorAvailable, SuffixSetting());
}

QString ReplaceExtension(const QString& fileName, const QString& extension) {
    const qsizetype dot = ExtensionDot(fileName);
    return (dot >= 0 ? fileName.left(dot) : fileName) + extension;
}

} // namespace tq
