// The ZIP member reader: any bytes as a ".zip" brush pack handed to the brush reader
// (member names, junk filtering, extensions, member reading, tip decoding), and the
// member names, or the input itself, through the name helpers.
#include "brushes/brush_bitmap_loading.h"
#include "core/picture_repository.h"
#include "core/zip_entries.h"
#include "fuzz_support.h"
#include "gfx/exceptions.h"

#include <QDir>
#include <QString>

#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

// Made once in LLVMFuzzerInitialize and used again for every input; it must be set before the
// first input, because the brush reader is handed the dereferenced pointer.
std::shared_ptr<tq::PictureRepository> g_form;

// Lowers A to Z and returns every other character as it is. CheckName compares through it, so an
// extension with a non-ASCII capital must come back with that capital unchanged.
char16_t AsciiLower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c; }

// What the name helpers promise for any name.
void CheckName(const QString& name) {
    const QString file = tq::ZipEntryFilePart(name);
    if (file.contains(u'/') || file.contains(u'\\')) tq::fuzz::Fail("file part holds a separator");
    if (!name.endsWith(file)) tq::fuzz::Fail("file part is not the end of the name");
    if (file.size() < name.size()) {
        // For "a/b.png" the sizes are 7 and 5, so this is index 1, the slash. The size comparison
        // above keeps the index from going below 0.
        const QChar before = name[name.size() - file.size() - 1];
        if (before != u'/' && before != u'\\') tq::fuzz::Fail("file part does not start after a separator");
    }
    const QString ext = tq::LowerExtension(name);
    if (ext.isEmpty()) {
        if (file.contains(u'.')) tq::fuzz::Fail("no extension although the file part has a dot");
    } else {
        // The only dot must be the first character: "a.tar.gz" may give ".gz" but not ".tar.gz".
        if (ext[0] != u'.' || ext.lastIndexOf(u'.') != 0) tq::fuzz::Fail("extension is not one dot and a tail");
        if (ext.size() > file.size()) tq::fuzz::Fail("extension longer than the file part");
        // right() returns the whole string when asked for more than it holds, so the length check
        // has to come first for tail[i] to exist at each index of ext.
        const QString tail = file.right(ext.size());
        for (qsizetype i = 0; i < ext.size(); ++i) {
            if (ext[i].unicode() >= u'A' && ext[i].unicode() <= u'Z') tq::fuzz::Fail("extension holds an upper-case letter");
            if (AsciiLower(tail[i].unicode()) != ext[i].unicode()) tq::fuzz::Fail("extension is not the file part's tail");
        }
    }
    // Checked in one direction only: names with these two prefixes must be junk, while other names
    // may be junk too without failing.
    const bool junk = tq::IsJunkZipEntry(name);
    if (name.startsWith(QLatin1String("__MACOSX/")) && !junk) tq::fuzz::Fail("__MACOSX/ member not junk");
    if (file.startsWith(QLatin1String("._")) && !junk) tq::fuzz::Fail("._ member not junk");
}

void CheckMemberNames(const QString& path) {
    int error = 0;
    zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    // Most random bytes are no archive; then there are no member names to check.
    if (!zip) return;
    const zip_int64_t n = zip_get_num_entries(zip, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        // libzip owns the returned text and frees it with the archive, so it is copied into a
        // QString before zip_discard.
        const char* name = zip_get_name(zip, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
        if (name) CheckName(QString::fromUtf8(name));
    }
    // Closes the archive without writing anything back, so the readers that follow get the same
    // file.
    zip_discard(zip);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    tq::fuzz::StartApplication(argc, argv);
    g_form = tq::CreateRepository();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The raw input also serves as a name, so the helpers are tested even when the bytes do not
    // open as an archive.
    CheckName(QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));

    const QString path = QDir(tq::fuzz::ScratchFolder()).filePath(QStringLiteral("pack.zip"));
    tq::fuzz::WriteInput(path, data, size);
    CheckMemberNames(path);
    (void)tq::ZipHasBrushArchives(path);

    tq::BrushList tips;
    int added = 0;
    try {
        added = tq::LoadBrushBitmaps(*g_form, {path}, tips);
    } catch (const tq::Exception&) {
        // Other exception types are not caught here and end the run as a crash.
        return 0;  // an archive that cannot be opened is reported to the user this way
    }
    // The list started empty, so its size is exactly what this call appended.
    if (added != static_cast<int>(tips.size())) tq::fuzz::Fail("count differs from the tips appended");
    if (added > tq::PictureRepository::kMaxBrushCount) tq::fuzz::Fail("more tips than the limit");
    for (const tq::SharedPicture& tip : tips) {
        if (!tip || tip->width() <= 0 || tip->height() <= 0) tq::fuzz::Fail("an empty tip was appended");
        if (tip->width() > tq::PictureRepository::kMaxKeptTipSide || tip->height() > tq::PictureRepository::kMaxKeptTipSide)
            tq::fuzz::Fail("a tip larger than the kept size");
    }
    return 0;
}
