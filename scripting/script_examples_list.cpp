/*
 * Turns script files and members of ZIP archives into named text entries and appends them to one
 * list. Both ways of loading walk an archive by index, keep the members with the script extension,
 * read them under a size limit and derive the entry's name from the member's. They differ on
 * failure: the built-in archive stops at the first unreadable member, while an import passes over
 * it and goes on. Single files may carry any byte-order mark; archive members are decoded as
 * UTF-8.
 */
#include "scripting/script_examples_list.h"

#include "core/debug_log.h"
#include "core/picture_repository.h"
#include "core/translation.h"
#include "core/zip_entries.h"
#include "resources/resources.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <zip.h>

namespace tq {

namespace {

const QString kScriptExtension = QStringLiteral(".tqs");

// libzip reads straight from `bytes` without copying or freeing them (the 0 argument), so the
// array must outlive the returned handle.
ZipHandle OpenArchiveBytes(const QByteArray& bytes) {
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* source =
        zip_source_buffer_create(bytes.constData(), static_cast<zip_uint64_t>(bytes.size()), 0, &err);
    if (!source) {
        zip_error_fini(&err);
        return nullptr;
    }
    zip_t* zip = zip_open_from_source(source, ZIP_RDONLY, &err);
    // Opening takes over the source only when it succeeds; after a failure it still belongs to the
    // caller and has to be freed here.
    if (!zip) zip_source_free(source);
    zip_error_fini(&err);
    return ZipHandle(zip);
}

QString DecodeUtf8(const QByteArray& bytes) {
    // The decoder drops a leading byte-order mark.
    QStringDecoder decoder(QStringConverter::Utf8);
    return decoder.decode(bytes);
}

} // namespace

QString ScriptNameFromFileName(const QString& name) {
    QString file = ZipEntryFilePart(name);
    const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
    // Only the last extension goes, so "a.b.tqs" gives "a.b". A dot in first place is kept,
    // otherwise ".tqs" would leave an empty name.
    if (dot > 0) file.truncate(dot);
    return file.replace(QLatin1Char('_'), QLatin1Char(' '));
}

QString DecodeScriptBytes(const QByteArray& bytes) {
    // Bytes starting with FF FE, for instance, are read as UTF-16 little-endian; without a mark
    // there is no value and UTF-8 is used.
    const std::optional<QStringConverter::Encoding> bom = QStringConverter::encodingForData(bytes);
    QStringDecoder decoder(bom.value_or(QStringConverter::Utf8));
    return decoder.decode(bytes);
}

bool ReadCappedFile(const QString& path, qint64 cap, QByteArray& out) {
    out.clear();
    if (QFileInfo(path).isDir()) return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    // A sequential device has no meaningful size, so for it the limit is enforced by the read
    // alone.
    if (!file.isSequential() && file.size() > cap) return false;
    // One byte more than allowed tells a file that grew or lied about its size.
    const QByteArray bytes = file.read(cap + 1);
    // With a cap of 10, ten bytes pass and an eleventh rejects the file. `out` is filled only
    // after this test, so a failure leaves it empty.
    if (bytes.size() > cap || file.error() != QFileDevice::NoError) return false;
    out = bytes;
    return true;
}

int ScriptList::LoadEmbedded(const QByteArray& archive, QString* error) {
    // The list may already hold entries; the difference at the end counts only those of this
    // archive.
    const int before = Count();
    const ZipHandle zip = OpenArchiveBytes(archive);
    if (!zip) {
        if (error) *error = QStringLiteral("the example archive cannot be opened");
        return 0;
    }
    const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const QString member = MemberName(zip.get(), zip_uint64_t(i));
        if (LowerExtension(ZipEntryFilePart(member)) != kScriptExtension) continue;
        QByteArray bytes;
        if (!ReadMember(zip.get(), zip_uint64_t(i), kScriptFileMaxBytes, bytes)) {
            if (error) *error = QStringLiteral("the member \"%1\" cannot be read").arg(member);
            break;
        }
        entries_.push_back({ScriptNameFromFileName(member), DecodeUtf8(bytes), true});
    }
    return Count() - before;
}

int ScriptList::LoadEmbedded() {
    QString error;
    // The reading may stop halfway, so both an error and a number of loaded scripts can be logged.
    const int added = LoadEmbedded(EmbeddedScriptArchive(), &error);
    if (!error.isEmpty()) DebugLog(QStringLiteral("SE.LoadEmbeddedScripts: ") + error);
    DebugLog(QStringLiteral("SE.LoadEmbeddedScripts: loaded %1 script(s)").arg(Count()));
    return added;
}

ScriptImportResult ScriptList::Import(const QStringList& paths) {
    ScriptImportResult result;
    auto append = [&](const QString& name, const QString& text) {
        // Taken before the append, when the count equals the index of the coming entry: with 12
        // entries in the list, First becomes 12 and later appends leave it alone.
        if (result.First < 0) result.First = Count();
        entries_.push_back({ScriptNameFromFileName(name), text, false});
        ++result.Added;
    };
    for (const QString& path : paths) {
        const QString fileName = QFileInfo(path).fileName();
        // Only ".zip" is treated as an archive; a file with any other extension is taken as a
        // script because the user chose it.
        if (LowerExtension(fileName) != QStringLiteral(".zip")) {
            QByteArray bytes;
            if (ReadCappedFile(path, kScriptFileMaxBytes, bytes)) append(fileName, DecodeScriptBytes(bytes));
            continue;
        }
        if (QFileInfo(path).isDir()) continue;
        int zipError = 0;
        const ZipHandle zip = OpenZipFile(path, &zipError);
        if (!zip) continue;
        const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
        for (zip_int64_t i = 0; i < count; ++i) {
            const QString member = MemberName(zip.get(), zip_uint64_t(i));
            if (member.isEmpty() || IsJunkZipEntry(member)) continue;
            if (LowerExtension(ZipEntryFilePart(member)) != kScriptExtension) continue;
            QByteArray bytes;
            // One unreadable or oversized member is skipped and the rest of the archive is still
            // imported.
            if (!ReadMember(zip.get(), zip_uint64_t(i), kScriptFileMaxBytes, bytes)) continue;
            append(member, DecodeUtf8(bytes));
        }
    }
    return result;
}

QString ScriptImportStatus(const ScriptImportResult& result) {
    if (result.Added < 1 || result.First < 0) return Translate(QStringLiteral("No scripts found"));
    QString text = Translate(QStringLiteral("Imported %d script(s)"));
    // The number replaces "%d" in the translated text, so a translation has to keep that mark for
    // the count to appear.
    return text.replace(QLatin1String("%d"), QString::number(result.Added));
}

QByteArray EmbeddedScriptArchive() {
    QFile file(ResourcePath(QStringLiteral("scripts/TINTORAMIQUE_SCRIPTS")));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

} // namespace tq
