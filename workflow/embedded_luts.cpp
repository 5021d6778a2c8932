// Reading the embedded LUT archive.
#include "workflow/embedded_luts.h"

#include "core/zip_entries.h"
#include "resources/builtin_pictures.h"

#include <QFile>

#include <functional>
#include <memory>

#include <zip.h>

namespace tq {

namespace {

// The archive's members are small; anything above this is no look of ours.
constexpr zip_uint64_t kMaxMember = 16u << 20;

// The name of a member without folder and extension.
QString LookName(const QString& member) {
    // The folder goes first, so a dot in a folder name cannot be taken for the extension. Only the
    // last dot counts: "looks/a.b.cube" gives "a.b".
    const QString file = ZipEntryFilePart(member);
    const int dot = file.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? file : file.left(dot);
}

// Calls `accept(name)` for each .cube member in archive order and returns the first
// accepted one with its bytes.
std::optional<EmbeddedLut> FindMember(const std::function<bool(const QString&)>& accept) {
    // The pictures are registered before the path is opened, because the archive is read through
    // QFile from the built-in pictures.
    RegisterBuiltInPictures();
    QFile file(BuiltInPicturePath(QStringLiteral("TINTORAMIQUE_LUTS")));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = file.readAll();
    zip_error_t error;
    zip_error_init(&error);
    // The 0 leaves the buffer with `bytes`: libzip reads from it in place and does not free it.
    zip_source_t* source = zip_source_buffer_create(bytes.constData(), static_cast<zip_uint64_t>(bytes.size()), 0, &error);
    if (!source) return std::nullopt;
    zip_t* raw = zip_open_from_source(source, ZIP_RDONLY, &error);
    // A failed open leaves the source with the caller, so it is freed here. After a successful
    // open the archive owns it.
    if (!raw) {
        zip_source_free(source);
        return std::nullopt;
    }
    // Declared after `bytes`, so the archive is discarded before the buffer it reads from goes
    // away. Discarding closes it without writing anything.
    const std::unique_ptr<zip_t, void (*)(zip_t*)> zip(raw, [](zip_t* z) { zip_discard(z); });
    const zip_int64_t count = zip_get_num_entries(raw, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* n = zip_get_name(raw, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
        if (!n) continue;
        const QString member = QString::fromUtf8(n);
        // The extension is tested first, so `accept` runs for .cube members only. EmbeddedLutNames
        // relies on this, since its callback collects each name it is given.
        if (LowerExtension(member) != QStringLiteral(".cube") || !accept(LookName(member))) continue;
        zip_stat_t st;
        zip_stat_init(&st);
        // An accepted member with an unknown size or more than 16 MiB ends the whole search with
        // nothing; later members are not tried.
        if (zip_stat_index(raw, static_cast<zip_uint64_t>(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) ||
            st.size > kMaxMember)
            return std::nullopt;
        QByteArray data(static_cast<qsizetype>(st.size), Qt::Uninitialized);
        zip_file_t* f = zip_fopen_index(raw, static_cast<zip_uint64_t>(i), 0);
        if (!f) return std::nullopt;
        const zip_int64_t got = zip_fread(f, data.data(), st.size);
        zip_fclose(f);
        // A short read and the -1 of a read error both fail this comparison, so a partly filled
        // buffer is not returned.
        if (got != static_cast<zip_int64_t>(st.size)) return std::nullopt;
        return EmbeddedLut{LookName(member), data};
    }
    return std::nullopt;
}

} // namespace

std::optional<EmbeddedLut> FirstEmbeddedLut() {
    return FindMember([](const QString&) { return true; });
}

std::vector<QString> EmbeddedLutNames() {
    std::vector<QString> names;
    // Refusing each name keeps the walk going to the end of the archive, and no member's bytes are
    // unpacked on the way.
    FindMember([&](const QString& look) {
        names.push_back(look);
        return false;
    });
    return names;
}

std::optional<EmbeddedLut> FindEmbeddedLut(const QString& name) {
    return FindMember([&](const QString& look) {
        // ASCII case only: other letters must match as they stand.
        if (look.size() != name.size()) return false;
        for (qsizetype k = 0; k < look.size(); ++k) {
            // Lowering only codes below 128 makes "Warm" equal "wARM", while "É" and "é" stay
            // different.
            QChar a = look[k], b = name[k];
            if (a.unicode() < 128) a = a.toLower();
            if (b.unicode() < 128) b = b.toLower();
            if (a != b) return false;
        }
        return true;
    });
}

} // namespace tq
