#pragma once
// The help pages travel inside the program as a ZIP archive. Asking for help unpacks
// them into the product folder of the user's Documents folder ("Tintoramique/Help")
// and opens "index.html"; when that cannot be done the online help opens instead.
#include <QByteArray>
#include <QString>

namespace tq {

// True when the member `name` may be written below a target folder: a relative path of
// plain components ("a/b.html"), no empty, "." or ".." component, no backslash, no
// drive letter or other colon, no control characters. Folder entries end with "/".
bool IsSafeArchiveMemberName(const QString& name);

// Unpacks the ZIP `archive` into `targetFolder`: everything is first written into a
// new temporary folder beside the target, which then replaces the target by renames
// (an earlier copy is moved aside and removed only after the new one is in place).
// Nothing is written outside the temporary folder: one unsafe member name, a member
// that cannot be read or a write that fails makes the whole call fail, and the target
// keeps what it had. Returns false on failure with the reason in `error`.
bool ExtractArchiveInto(const QByteArray& archive, const QString& targetFolder, QString* error = nullptr);

// The folder the help is unpacked into: <documentsFolder>/Tintoramique/Help.
QString HelpFolder(const QString& documentsFolder);

// Unpacks `archive` into HelpFolder(documentsFolder) and answers the path of its
// "index.html"; answers `onlineUrl` when anything fails (unreadable archive, a file
// where a folder should be, no index page in the archive).
QString PrepareHelpPage(const QByteArray& archive, const QString& documentsFolder, const QString& onlineUrl);

} // namespace tq
