/*
 * Unpacks a ZIP held in memory into a folder and answers which help page to open.
 * ExtractArchiveInto checks all names, writes the members into a temporary folder beside the
 * target and swaps that in by renames, so a failure while unpacking leaves the target untouched.
 * PrepareHelpPage runs this on each call and falls back to the online address when it fails or the
 * index page is missing.
 */
#include "core/help_archive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <zip.h>

#include <memory>

namespace tq {

namespace {

struct ZipCloser {
    // Discarding closes the archive without writing anything back.
    void operator()(zip_t* z) const { zip_discard(z); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

// Unpacked members are small pages and pictures; a member declaring more than this is
// not one of ours.
constexpr zip_uint64_t kMaxMemberBytes = zip_uint64_t(64) << 20;

ZipPtr OpenBytes(const QByteArray& bytes) {
    zip_error_t err;
    zip_error_init(&err);
    // The 0 means that libzip does not free the bytes; it reads them in place, so they must
    // outlive the returned archive.
    zip_source_t* src = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &err);
    zip_t* z = nullptr;
    if (src) {
        z = zip_open_from_source(src, ZIP_RDONLY, &err);
        // An opened archive owns the source; after a failed opening it is still ours to free.
        if (!z) zip_source_free(src);
    }
    zip_error_fini(&err);
    return ZipPtr(z);
}

bool Fail(QString* error, const QString& why) {
    if (error) *error = why;
    return false;
}

// Copies one member in blocks of 64 KiB and succeeds only when exactly the declared size came out.
// A partly written file stays behind; the caller removes the whole temporary folder.
bool WriteMember(zip_t* zip, zip_uint64_t index, zip_uint64_t size, const QString& path) {
    zip_file_t* f = zip_fopen_index(zip, index, 0);
    if (!f) return false;
    QFile out(path);
    // NewOnly refuses an existing file, so two members of the same name make the unpacking fail.
    bool ok = out.open(QIODevice::WriteOnly | QIODevice::NewOnly);
    QByteArray block(1 << 16, Qt::Uninitialized);
    zip_uint64_t total = 0;
    while (ok) {
        const zip_int64_t n = zip_fread(f, block.data(), zip_uint64_t(block.size()));
        if (n < 0) ok = false;
        if (n <= 0) break;
        total += zip_uint64_t(n);
        // Tested before the write, so no more than the declared size reaches the disk.
        if (total > size) ok = false;
        else ok = out.write(block.constData(), n) == n;
    }
    zip_fclose(f);
    // Flushing here brings out write errors that closing would not report.
    if (ok) ok = total == size && out.flush();
    out.close();
    return ok;
}

} // namespace

bool IsSafeArchiveMemberName(const QString& name) {
    if (name.isEmpty() || name.startsWith(QLatin1Char('/'))) return false;
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c == QLatin1Char('\\') || c == QLatin1Char(':')) return false;
    }
    QString path = name;
    // Takes off just one slash: "a/" passes as a folder, while "a//" leaves an empty part and is
    // refused.
    if (path.endsWith(QLatin1Char('/'))) path.chop(1);
    const QStringList parts = path.split(QLatin1Char('/'));
    for (const QString& part : parts) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..")) return false;
    }
    return true;
}

bool ExtractArchiveInto(const QByteArray& archive, const QString& targetFolder, QString* error) {
    ZipPtr zip = OpenBytes(archive);
    if (!zip) return Fail(error, QStringLiteral("not a readable archive"));
    const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
    if (count < 0) return Fail(error, QStringLiteral("not a readable archive"));

    // Every name is checked before anything is written.
    QStringList names;
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* raw = zip_get_name(zip.get(), zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        const QString name = raw ? QString::fromUtf8(raw) : QString();
        if (!IsSafeArchiveMemberName(name)) return Fail(error, QStringLiteral("unsafe member name: ") + name);
        names << name;
    }

    // An absolute, cleaned path has no slash at its end, so the file name used below is the
    // folder's own name.
    const QString target = QDir::cleanPath(QFileInfo(targetFolder).absoluteFilePath());
    const QFileInfo targetInfo(target);
    const QString parent = targetInfo.absolutePath();
    if (!QDir().mkpath(parent)) return Fail(error, QStringLiteral("cannot create ") + parent);
    // The 12 random hex digits keep the two side folders of one call apart from those of another.
    const QString stamp = QUuid::createUuid().toString(QUuid::Id128).left(12);
    const QString temp = parent + QStringLiteral("/.") + targetInfo.fileName() + QStringLiteral(".new-") + stamp;
    const QString old = parent + QStringLiteral("/.") + targetInfo.fileName() + QStringLiteral(".old-") + stamp;
    // Fails if the folder exists, so what abandon removes later was made by this call.
    if (!QDir().mkdir(temp)) return Fail(error, QStringLiteral("cannot create ") + temp);

    auto abandon = [&](const QString& why) {
        QDir(temp).removeRecursively();
        return Fail(error, why);
    };
    const QDir tempDir(temp);
    for (zip_int64_t i = 0; i < count; ++i) {
        const QString& name = names[int(i)];
        const QString path = tempDir.filePath(name);
        // The checked name is relative and plain, so the path stays inside; say so once more.
        if (!QDir::cleanPath(path).startsWith(temp + QLatin1Char('/'))) return abandon(QStringLiteral("outside: ") + name);
        if (name.endsWith(QLatin1Char('/'))) {
            if (!QDir().mkpath(path)) return abandon(QStringLiteral("cannot create ") + path);
            continue;
        }
        zip_stat_t st;
        zip_stat_init(&st);
        // WriteMember relies on the declared size, so a member without one is refused; exactly 64
        // MiB is still accepted.
        if (zip_stat_index(zip.get(), zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) ||
            st.size > kMaxMemberBytes)
            return abandon(QStringLiteral("unreadable member: ") + name);
        // An archive need not list its folders, so they are made from the file's path.
        if (!QDir().mkpath(QFileInfo(path).absolutePath())) return abandon(QStringLiteral("cannot create folder for ") + name);
        if (!WriteMember(zip.get(), zip_uint64_t(i), st.size, path))
            return abandon(QStringLiteral("cannot write ") + name);
    }

    // Swap the new copy in: the previous one (if any) steps aside first.
    const bool hadOld = QFileInfo::exists(target) || targetInfo.isSymLink();
    if (hadOld && !QDir().rename(target, old)) return abandon(QStringLiteral("cannot move aside ") + target);
    if (!QDir().rename(temp, target)) {
        // Puts the earlier copy back before the new one is thrown away.
        if (hadOld) QDir().rename(old, target);
        return abandon(QStringLiteral("cannot rename into ") + target);
    }
    if (hadOld) {
        // For a link only the link itself is removed, not the folder it points to. A failed
        // removal does not change the result, as the new copy is already in place.
        if (QFileInfo(old).isDir() && !QFileInfo(old).isSymLink()) QDir(old).removeRecursively();
        else QFile::remove(old);
    }
    return true;
}

QString HelpFolder(const QString& documentsFolder) {
    return QDir(documentsFolder).filePath(QStringLiteral("Tintoramique/Help"));
}

QString PrepareHelpPage(const QByteArray& archive, const QString& documentsFolder, const QString& onlineUrl) {
    const QString folder = HelpFolder(documentsFolder);
    if (!ExtractArchiveInto(archive, folder)) return onlineUrl;
    const QString page = QDir(folder).filePath(QStringLiteral("index.html"));
    if (!QFileInfo(page).isFile()) return onlineUrl;
    return page;
}

} // namespace tq
