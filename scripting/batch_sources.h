#pragma once
// The pictures a batch takes: which files count as pictures, and the list built from
// files and folders named by the user (a folder's files, those of its subfolders on
// request), without duplicates and without the results of an earlier batch.
#include <QString>
#include <QStringList>

#include <functional>

namespace tq {

// True when the extension of `path` (any case) is one the batch opens: ".jpg",
// ".jpeg", ".png", ".bmp", ".webp", ".avif", ".svg", ".tiff", ".tif", ".heif", ".heic".
bool IsBatchImageFile(const QString& path);

// One folder's listing: the paths of its files and of its subfolders, or an error.
struct FolderListing {
    QStringList files;
    QStringList folders;  // real folders only: links to folders are left out
    QString error;        // not empty when the folder could not be read
};
using FolderLister = std::function<FolderListing(const QString& folder)>;

// The listing of `folder` by the file system, in the order it returns the entries;
// links to folders are not followed, links to files are files.
FolderListing ListFolder(const QString& folder);

// What one addition brought.
struct BatchAddition {
    QStringList added;     // new entries, in order
    QString folderErrors;  // per folder that could not be read: "\n" + folder + " (" + error + ")"
};

// Adds `paths` to a list that holds `current`. A folder gives its files (and with
// `subfolders` those of all folders below, never through a link to a folder), a file
// gives itself; anything else is skipped. Only pictures are taken (IsBatchImageFile);
// a file found in a folder is also skipped when its base name ends with
// `resultSuffix` (letter case ignored; an empty suffix skips nothing). A path already
// in the list (letter case ignored) is not added again. `lister` (tests) lists one
// folder; by default ListFolder.
BatchAddition AddBatchSources(const QStringList& current, const QStringList& paths, bool subfolders,
                              const QString& resultSuffix, const FolderLister& lister = {});

// The message for folders that could not be read: "Some folders could not be read:"
// (translated), a line break and the errors; empty when there are none.
QString FolderErrorsMessage(const QString& folderErrors);

} // namespace tq
