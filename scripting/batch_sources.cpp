/*
 * Turns the files and folders a user names into new entries for the batch list. Folders are walked
 * with an explicit list of pending folders, and what is found passes through one filter that also
 * handles directly named files. Reading errors are gathered as text beside the entries, so one
 * unreadable folder does not stop the rest, and a separate function makes the user's message from
 * them.
 */
#include "scripting/batch_sources.h"

#include "core/translation.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

namespace tq {

namespace {

QString ExtensionOf(const QString& name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    // Unlike in BaseNameOf, a leading dot counts here: a file named just ".png" has the extension
    // ".png", while its base name is the whole name.
    return dot < 0 ? QString() : name.mid(dot).toLower();
}

QString BaseNameOf(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot <= 0 ? name : name.left(dot);
}

} // namespace

bool IsBatchImageFile(const QString& path) {
    static const QSet<QString> kExtensions = {
        QStringLiteral(".jpg"),  QStringLiteral(".jpeg"), QStringLiteral(".png"), QStringLiteral(".bmp"),
        QStringLiteral(".webp"), QStringLiteral(".avif"), QStringLiteral(".svg"), QStringLiteral(".tiff"),
        QStringLiteral(".tif"),  QStringLiteral(".heif"), QStringLiteral(".heic"),
    };
    return kExtensions.contains(ExtensionOf(QFileInfo(path).fileName()));
}

FolderListing ListFolder(const QString& folder) {
    FolderListing listing;
    const QByteArray encoded = QFile::encodeName(folder);
    DIR* dir = opendir(encoded.constData());
    if (!dir) {
        listing.error = QString::fromLocal8Bit(std::strerror(errno));
        return listing;
    }
    QString prefix = folder;
    if (!prefix.endsWith(u'/')) prefix += u'/';
    errno = 0;
    while (const dirent* entry = readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (name == QLatin1String(".") || name == QLatin1String("..")) continue;
        const QString path = prefix + name;
        // lstat: a link to a folder is not a folder here, and a link to a file is a file.
        struct stat own {};
        if (lstat(QFile::encodeName(path).constData(), &own) != 0) continue;
        if (S_ISDIR(own.st_mode)) {
            listing.folders << path;
        } else if (S_ISREG(own.st_mode)) {
            listing.files << path;
        } else if (S_ISLNK(own.st_mode)) {
            // stat follows the link to learn what it points to. Dangling links and links to
            // folders are dropped, which also keeps the walk below from running in circles through
            // a link.
            struct stat target {};
            if (stat(QFile::encodeName(path).constData(), &target) == 0 && S_ISREG(target.st_mode)) listing.files << path;
        }
        // readdir returns null both at the end and on failure, and only errno tells them apart. A
        // value left by stat on a dangling link would otherwise pass for a reading error.
        errno = 0;
    }
    // Entries read before the failure stay in the listing, but AddBatchSources looks at the error
    // first and then uses none of them.
    if (errno != 0) listing.error = QString::fromLocal8Bit(std::strerror(errno));
    closedir(dir);
    return listing;
}

BatchAddition AddBatchSources(const QStringList& current, const QStringList& paths, bool subfolders,
                              const QString& resultSuffix, const FolderLister& lister) {
    const FolderLister list = lister ? lister : FolderLister(ListFolder);
    BatchAddition addition;
    QSet<QString> known;
    // Seeding the set with the current list lets one lookup catch both old entries and repeats
    // within `paths`.
    for (const QString& path : current) known.insert(path.toCaseFolded());
    auto offer = [&](const QString& file, bool inFolder) {
        if (!IsBatchImageFile(file)) return;
        // With suffix "_oil", "cat_oil.jpg" is passed over when found in a folder but taken when
        // the user names it directly.
        if (inFolder && !resultSuffix.isEmpty() && BaseNameOf(file).endsWith(resultSuffix, Qt::CaseInsensitive))
            return;
        const QString key = file.toCaseFolded();
        if (known.contains(key)) return;
        known.insert(key);
        addition.added << file;
    };
    for (const QString& path : paths) {
        if (path.isEmpty()) continue;
        const QFileInfo info(path);
        // isDir follows links, so a link to a folder is opened when it is named directly, though
        // not when it is met inside another folder.
        if (info.isDir()) {
            // A folder's files, then each subfolder's in the order listed, depth first.
            QStringList pending = {path};
            while (!pending.isEmpty()) {
                const QString folder = pending.takeFirst();
                const FolderListing listing = list(folder);
                if (!listing.error.isEmpty()) {
                    addition.folderErrors += u'\n' + folder + QStringLiteral(" (") + listing.error + u')';
                    continue;
                }
                for (const QString& file : listing.files) offer(file, true);
                // Putting subfolders in front makes the walk depth first: with A and B pending,
                // reading A, which holds A1, leaves A1 and B.
                if (subfolders) pending = listing.folders + pending;
            }
        } else if (info.isFile()) {
            offer(path, false);
        }
    }
    return addition;
}

QString FolderErrorsMessage(const QString& folderErrors) {
    if (folderErrors.isEmpty()) return {};
    // The errors begin with a line break of their own, so this one leaves an empty line under the
    // heading.
    return Translate(QStringLiteral("Some folders could not be read:")) + u'\n' + folderErrors;
}

} // namespace tq
