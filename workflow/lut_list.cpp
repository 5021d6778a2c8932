// The LUT selector's list.
#include "workflow/lut_list.h"

#include "core/picture_repository.h"
#include "core/zip_entries.h"
#include "effects/photolab/lut_effect.h"
#include "gfx/resample.h"
#include "workflow/embedded_luts.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

#include <zip.h>

namespace tq {

namespace {

// One store serves every LutList, which is how a new list shows looks from archives added earlier.
// `bytes` is the sum of the items' data sizes and must change together with `items`, or the budget
// check goes wrong.
struct ZipStore {
    std::vector<LutItem> items;
    qint64 bytes = 0;
    qint64 budget = kZipLutBudgetBytes;
};

ZipStore& Store() {
    static ZipStore store;
    return store;
}

// Compares names exactly and across all archives, so the first look of a name stays and later ones
// are passed over.
bool ZipLutListed(const QString& name) {
    const auto& items = Store().items;
    return std::any_of(items.begin(), items.end(), [&](const LutItem& i) { return i.name == name; });
}

// A dot in first place does not count, so ".cube" keeps its full text instead of becoming a blank
// list entry.
QString WithoutExtension(const QString& fileName) {
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot <= 0 ? fileName : fileName.left(dot);
}

} // namespace

// Returns a copy, so later additions to the store do not change it.
std::vector<LutItem> ZipLuts() { return Store().items; }
qint64 ZipLutBytes() { return Store().bytes; }
void ClearZipLutsForTesting() {
    Store().items.clear();
    Store().bytes = 0;
}
void SetZipLutBudgetForTesting(qint64 bytes) { Store().budget = bytes < 0 ? kZipLutBudgetBytes : bytes; }

LutList::LutList() {
    // The built-in archive does not change while the program runs.
    static const std::vector<QString> builtIn = EmbeddedLutNames();
    // Built-in items carry only their name; their text is fetched by name when one is chosen.
    for (const QString& name : builtIn) items_.push_back({name, LutItemKind::BuiltIn, {}, {}});
    for (const LutItem& item : Store().items) items_.push_back(item);
}

void LutList::Initialize(const QString& name, const QByteArray& data, const QString& filePath) {
    // The given look is kept as it stands. When its name is not listed, item 0 is marked as
    // selected while `current_` still holds the given text or path.
    current_ = {name, data, filePath};
    selected_ = -1;
    if (!name.isEmpty())
        for (size_t i = 0; i < items_.size(); ++i)
            if (items_[i].name == name) {
                selected_ = int(i);
                break;
            }
    if (selected_ < 0 && !items_.empty()) selected_ = 0;
    const bool hasFile = !filePath.isEmpty() && QFileInfo(filePath).isFile();
    // Only when there is neither text nor an existing file does the selected item replace the
    // given look. An empty list leaves `selected_` at -1 and the given look unchanged.
    if (data.isEmpty() && !hasFile && selected_ >= 0) {
        const LutItem& item = items_[size_t(selected_)];
        current_ = {item.name, {}, {}};
        if (item.kind == LutItemKind::Zip) current_.data = item.data;
        else if (item.kind == LutItemKind::File) current_.path = item.path;
        else if (const std::optional<EmbeddedLut> look = FindEmbeddedLut(item.name)) current_.data = look->data;
    }
}

bool LutList::Select(int index) {
    if (index < 0 || index >= int(items_.size()) || index == selected_) return false;
    selected_ = index;
    const LutItem& item = items_[size_t(index)];
    // Text and path are both cleared before one is filled, so nothing of the previous choice
    // remains beside the new one.
    current_ = {item.name, {}, {}};
    switch (item.kind) {
        case LutItemKind::Zip: current_.data = item.data; break;
        case LutItemKind::File: current_.path = item.path; break;
        case LutItemKind::BuiltIn:
            if (const std::optional<EmbeddedLut> look = FindEmbeddedLut(item.name)) current_.data = look->data;
            break;
    }
    return true;
}

int LutList::AddFiles(const QStringList& paths, QStringList& problems) {
    int added = 0;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (!info.isFile()) continue;  // gone since it was chosen
        if (LowerExtension(info.fileName()) == QStringLiteral(".zip")) {
            // AddZip appends to `items_` itself and only reports its count, so the selection at
            // the end can rely on the list size.
            added += AddZip(path, problems);
            continue;
        }
        // The parse is only a check: the item keeps the path, and the table is loaded again when
        // CurrentTable needs it.
        CubeLut lut;
        try {
            lut = ParseCubeLUTFile(path);
        } catch (const std::exception&) {
            problems << QStringLiteral("%1: the file cannot be read.").arg(info.fileName());
            continue;
        }
        if (lut.size == 0) {
            problems << QStringLiteral("%1: %2").arg(info.fileName(), lut.problem);
            continue;
        }
        items_.push_back({WithoutExtension(info.fileName()), LutItemKind::File, info.absoluteFilePath(), {}});
        ++added;
    }
    // Runs once after all paths, so only the last item becomes the choice; if nothing was added,
    // the old choice stays.
    if (added > 0) Select(int(items_.size()) - 1);
    return added;
}

int LutList::AddZip(const QString& path, QStringList& problems) {
    const QString zipName = QFileInfo(path).fileName();
    int error = 0;
    const ZipHandle zip = OpenZipFile(path, &error);
    if (!zip) {
        problems << QStringLiteral("%1: not a readable ZIP archive.").arg(zipName);
        return 0;
    }
    int added = 0;
    const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const QString member = MemberName(zip.get(), zip_uint64_t(i));
        const QString file = ZipEntryFilePart(member);
        // These tests need only the member's name, so unwanted entries are dropped before anything
        // is unpacked.
        if (file.isEmpty() || IsJunkZipEntry(member) || LowerExtension(file) != QStringLiteral(".cube")) continue;
        const QString name = WithoutExtension(file);
        // Adding the same archive again therefore adds nothing and reports no problem for these
        // members.
        if (ZipLutListed(name)) continue;
        const QString shown = zipName + QLatin1Char('/') + member;
        QByteArray bytes;
        if (!ReadMember(zip.get(), zip_uint64_t(i), kLutMemberMaxBytes, bytes)) {
            problems << QStringLiteral("%1: cannot be read or is larger than %2 MB.").arg(shown).arg(kLutMemberMaxBytes >> 20);
            continue;
        }
        if (bytes.isEmpty()) continue;
        // Skips this member but goes on, since a smaller one may still fit. With 250 MiB of 256
        // used, 10 MiB is refused and 6 MiB is still accepted.
        if (Store().bytes + bytes.size() > Store().budget) {
            problems << QStringLiteral("%1: the LUTs kept from archives already fill their memory.").arg(shown);
            continue;
        }
        // Parsed before storing, so text without a usable table neither uses up the budget nor
        // takes the name from a later member.
        const CubeLut lut = ParseCubeLUTBytes(bytes);
        if (lut.size == 0) {
            problems << QStringLiteral("%1: %2").arg(shown, lut.problem);
            continue;
        }
        LutItem item{name, LutItemKind::Zip, {}, bytes};
        // The look goes into both the shared store and this list, because a list copies the store
        // only when it is built.
        Store().items.push_back(item);
        Store().bytes += bytes.size();
        items_.push_back(std::move(item));
        ++added;
    }
    return added;
}

CubeLut LutList::CurrentTable() const {
    try {
        CubeLut lut = LoadChosenLut(LutChoice{current_.path, current_.data, current_.name});
        // Makes sure that a result without a table always comes with a message to show.
        if (lut.size == 0 && lut.problem.isEmpty())
            lut.problem = QStringLiteral("%1: no colour table was found.").arg(current_.name);
        return lut;
    } catch (const std::exception&) {
        // A failed read becomes an empty table with a problem text, so standard exceptions from
        // loading do not reach the caller.
        CubeLut none;
        none.problem = QStringLiteral("%1: the file cannot be read.").arg(current_.name);
        return none;
    }
}

SharedPicture LutThumbnail(const SharedPicture& picture) {
    if (!picture || picture->width() < 1 || picture->height() < 1) return nullptr;
    // The smaller ratio fits both sides: 1920 x 1080 gives 0.28125 and a thumbnail of 540 x 304.
    // The minimum of 1 below keeps very narrow pictures from rounding to a side of 0.
    const double s = std::min(double(kLutThumbnailSide) / picture->width(), double(kLutThumbnailSide) / picture->height());
    if (s >= 1) return picture;
    return MakeImage(ResizeImage(*picture, std::max(1, int(std::lround(s * picture->width()))),
                                 std::max(1, int(std::lround(s * picture->height()))), ResampleFilter::Bilinear));
}

QImage LutPreview(const SharedPicture& thumb, const CubeLut& lut) {
    if (!thumb || lut.size == 0) return {};
    // The rows are read as 32-bit pixels below, so any other format has to be converted first.
    const QImage src = thumb->format() == kPixelFormat ? *thumb : thumb->convertToFormat(kPixelFormat);
    QImage out(src.size(), kPixelFormat);
    // An image that could not be allocated is null, and its rows must not be written.
    if (out.isNull()) return {};
    const CubeLutSampler sampler = MakeCubeLutSampler(lut, 1.0f);
    for (int y = 0; y < src.height(); ++y)
        CubeLutRow(sampler, reinterpret_cast<const uint32_t*>(src.constScanLine(y)),
                   reinterpret_cast<uint32_t*>(out.scanLine(y)), src.width());
    return out;
}

} // namespace tq
