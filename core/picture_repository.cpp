/*
 * Supplies pictures that are decoded only when somebody asks for them, and reads brush tips and
 * ZIP members under size limits. Filling the repository attaches a LazyPicture to each built-in
 * slot, then reads the archive's members and attaches further lazy sources on top. A later Get on
 * a slot runs the source, stores its result and drops the source. Archive members share one
 * EmbeddedMembers object, which keeps their decoding in order. Slots, lists, sources and the
 * global pointer each have their own mutex, and slots and lists let go of theirs before a decode
 * starts.
 */
#include "core/picture_repository.h"

#include "core/debug_log.h"
#include "core/translation.h"
#include "core/zip_entries.h"
#include "gfx/exceptions.h"
#include "gfx/parallel.h"
#include "gfx/rounding.h"
#include "resources/builtin_pictures.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

#include <zip.h>

#include <algorithm>

namespace tq {

// A picture made on first use (a built-in picture file decoded, a member of the
// embedded archive); every slot that shares it gets the same picture object.
class LazyPicture {
public:
    explicit LazyPicture(std::function<SharedPicture()> make) : make_(std::move(make)) {}
    SharedPicture Get() {
        // The lock is held while make_ runs, so a second slot or thread asking for the same source
        // waits and receives the finished picture instead of decoding it again.
        std::lock_guard<std::mutex> lock(mutex_);
        if (!done_) {
            // Set before the call, so a source that gives nil is not tried again; later calls
            // return the same nil.
            done_ = true;
            picture_ = make_();
            // Drops what the function captured, such as its share of the archive members' bytes.
            make_ = nullptr;
        }
        return picture_;
    }

private:
    std::mutex mutex_;
    std::function<SharedPicture()> make_;
    bool done_ = false;
    SharedPicture picture_;
};

namespace {

// A failed read is only logged here; the null image still goes on to MakeImage.
SharedPicture DecodeBuiltInFile(const QString& path) {
    QImageReader reader(path);
    QImage img = reader.read();
    if (img.isNull()) DebugLogFmt("Repository: cannot read %s: %s", qPrintable(path), qPrintable(reader.errorString()));
    return MakeImage(std::move(img));
}

} // namespace

// ---------------------------------------------------------------------------
// Slots and lists

SharedPicture PictureSlot::Get() const {
    std::shared_ptr<LazyPicture> source;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!pending_) return picture_;
        // The copy keeps the source alive without the lock and serves below to tell whether the
        // slot was changed during the decode.
        source = pending_;
    }
    SharedPicture decoded = source->Get();  // outside the slot's lock: decoding takes a while
    std::lock_guard<std::mutex> lock(mutex_);
    // If Set or another source came in during the decode, pending_ no longer matches, so the late
    // result is dropped and the newer content wins. The same test fails harmlessly for the second
    // of two threads that waited on one source.
    if (pending_ == source) {
        // A nil result leaves the earlier picture in place, which is how an archive picture that
        // fails to decode falls back to what the slot had.
        if (decoded) picture_ = decoded;
        pending_.reset();
    }
    return picture_;
}

void PictureSlot::Set(SharedPicture picture) {
    std::lock_guard<std::mutex> lock(mutex_);
    picture_ = std::move(picture);
    // Without this the next Get would run the old source and overwrite the picture just set.
    pending_.reset();
}

// Goes through Get, so asking this question can trigger the decode of a pending picture.
bool PictureSlot::HasBitmap() const {
    SharedPicture p = Get();
    return p && p->width() > 0 && p->height() > 0;
}

// Unlike SetPending, this drops the current picture at once, so a source that fails leaves the
// slot empty.
void PictureSlot::SetBuiltIn(std::shared_ptr<LazyPicture> source) {
    std::lock_guard<std::mutex> lock(mutex_);
    picture_.reset();
    pending_ = std::move(source);
}

void PictureSlot::SetPending(std::shared_ptr<LazyPicture> source) {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_ = std::move(source);
}

int PictureList::Count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(entries_.size());
}

QString PictureList::Name(int index) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return index >= 0 && index < static_cast<int>(entries_.size()) ? entries_[index].name : QString();
}

SharedPicture PictureList::Bitmap(int index) const {
    std::shared_ptr<PictureSlot> slot;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (index < 0 || index >= static_cast<int>(entries_.size())) return nullptr;
        // Sharing the slot lets the list's lock go before a possibly long decode, and keeps the
        // slot reachable if an Add moves the entries meanwhile.
        slot = entries_[index].slot;
    }
    return slot->Get();
}

int PictureList::IndexOf(const QString& name) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].name == name) return static_cast<int>(i);
    return -1;
}

// Copies the entries, which share their slots, and then asks each slot outside the lock. This
// decodes every picture still pending in the list; an item added meanwhile is not in the result.
std::vector<ImageListItem> PictureList::Items() const {
    std::vector<Entry> copy;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        copy = entries_;
    }
    std::vector<ImageListItem> items;
    items.reserve(copy.size());
    for (const Entry& e : copy) items.push_back({e.name, e.slot->Get()});
    return items;
}

int PictureList::Add(const QString& name, SharedPicture bitmap) {
    auto slot = std::make_shared<PictureSlot>();
    slot->Set(std::move(bitmap));
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.push_back({name, slot});
    // Computed under the same lock as the append, so two threads adding at once get different
    // indices.
    return static_cast<int>(entries_.size()) - 1;
}

void PictureList::SetBitmap(int index, SharedPicture bitmap) {
    std::shared_ptr<PictureSlot> slot;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (index < 0 || index >= static_cast<int>(entries_.size())) return;
        slot = entries_[index].slot;
    }
    slot->Set(std::move(bitmap));
}

void PictureList::SetPending(int index, std::shared_ptr<LazyPicture> source) {
    std::shared_ptr<PictureSlot> slot;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (index < 0 || index >= static_cast<int>(entries_.size())) return;
        slot = entries_[index].slot;
    }
    slot->SetPending(std::move(source));
}

// A null source makes a named item with an empty slot. The texture list starts this way and gets
// its pictures later through SetPending.
int PictureList::AddBuiltIn(const QString& name, std::shared_ptr<LazyPicture> source) {
    auto slot = std::make_shared<PictureSlot>();
    if (source) slot->SetBuiltIn(std::move(source));
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.push_back({name, slot});
    return static_cast<int>(entries_.size()) - 1;
}

// ---------------------------------------------------------------------------
// ZIP helpers

void ZipCloser::operator()(zip_t* z) const {
    if (z) zip_discard(z);
}

// libzip hands the name back as UTF-8, converting it when it guesses another encoding. The text is
// copied into the QString, so it does not depend on the archive staying open.
QString MemberName(zip_t* zip, zip_uint64_t index) {
    const char* name = zip_get_name(zip, index, ZIP_FL_ENC_GUESS);
    return name ? QString::fromUtf8(name) : QString();
}

bool ReadMember(zip_t* zip, zip_uint64_t index, int64_t cap, QByteArray& out) {
    out.clear();
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(zip, index, 0, &st) != 0) return false;
    // The declared size is checked before anything is reserved, so a member without a size or
    // above the cap costs no memory.
    if (!(st.valid & ZIP_STAT_SIZE) || st.size > static_cast<zip_uint64_t>(cap)) return false;
    zip_file_t* f = zip_fopen_index(zip, index, 0);
    if (!f) return false;
    out.reserve(static_cast<qsizetype>(st.size));
    constexpr int64_t kBlock = 1 << 20;
    QByteArray block(kBlock, Qt::Uninitialized);
    bool ok = true;
    for (;;) {
        zip_int64_t n = zip_fread(f, block.data(), kBlock);
        if (n < 0) { ok = false; break; }
        if (n == 0) break;
        // Checked before the append, so `out` never grows past the declared size even when the
        // data unpacks to more.
        if (out.size() + n > static_cast<int64_t>(st.size)) { ok = false; break; }
        out.append(block.constData(), static_cast<qsizetype>(n));
    }
    zip_fclose(f);
    // A false result leaves `out` empty, not holding part of a member.
    if (!ok) out.clear();
    return ok;
}

// The handle is null when the open fails, and `error` then receives libzip's code.
ZipHandle OpenZipFile(const QString& fileName, int* error) {
    return ZipHandle(zip_open(QFile::encodeName(fileName).constData(), ZIP_RDONLY, error));
}

namespace {

// These names are also part of the archive's member names: "Canvas" is looked up as
// "TL_Canvas.jpg". Changing the spelling or order here changes which members are read, and when.
const char* const kTextureNames[] = {"Canvas", "Paper", "Impasto", "watercolor", "cardboard", "fabric"};

bool FindMember(zip_t* zip, const QString& name, zip_uint64_t& index) {
    zip_int64_t i = zip_name_locate(zip, name.toUtf8().constData(), 0);
    if (i < 0) return false;
    index = static_cast<zip_uint64_t>(i);
    return true;
}

// libzip reads straight from `bytes` without copying them, so the array must outlive the returned
// handle and stay unmodified.
ZipHandle OpenZipBytes(const QByteArray& bytes) {
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* src = zip_source_buffer_create(bytes.constData(), static_cast<zip_uint64_t>(bytes.size()), 0, &err);
    if (!src) {
        zip_error_fini(&err);
        return nullptr;
    }
    zip_t* z = zip_open_from_source(src, ZIP_RDONLY, &err);
    // A successful open takes over the source, which is then freed with the archive; after a
    // failed open it still belongs to this function.
    if (!z) zip_source_free(src);
    zip_error_fini(&err);
    return ZipHandle(z);
}

// Shared by the memory and file readers. It checks the format, then the declared size, then the
// decoded size, and finally scales down what is larger than needed.
SharedPicture DecodeWithLimits(QImageReader& reader) {
    // Brush tips come as ordinary picture files; other readers Qt may have installed
    // (icon containers and the like) trust sizes in the file and are not offered
    // untrusted bytes.
    static const QList<QByteArray> kTipFormats{"png", "jpeg", "jpg", "bmp", "gif", "tif", "tiff", "webp"};
    if (!kTipFormats.contains(reader.format().toLower())) return nullptr;
    // Comes from the picture's header where the format allows, so an oversized picture is refused
    // before its pixels are decoded. For example, 4096 x 4096 is exactly the pixel limit and
    // passes, while 16384 x 1025 passes the side limit but exceeds the pixel limit.
    const QSize declared = reader.size();
    if (declared.isValid()) {
        if (declared.width() > PictureRepository::kMaxBrushPictureSide || declared.height() > PictureRepository::kMaxBrushPictureSide ||
            int64_t(declared.width()) * declared.height() > PictureRepository::kMaxBrushPicturePixels)
            return nullptr;
    }
    // No allocation limit of our own here: Qt's limit is one value for the whole
    // process, and lowering it would refuse a photograph opened at the same time. The
    // declared size above and the decoded size below bound a tip.
    QImage img = reader.read();
    if (img.isNull() || img.width() <= 0 || img.height() <= 0) return nullptr;
    // Catches pictures whose reader could not tell their size beforehand, since an invalid
    // declared size skips the test above.
    if (int64_t(img.width()) * img.height() > PictureRepository::kMaxBrushPicturePixels) return nullptr;
    const int longer = std::max(img.width(), img.height());
    if (longer > PictureRepository::kMaxKeptTipSide) {
        // A 2048 x 512 tip gets s = 0.5 and becomes 1024 x 256. A 4096 x 1 tip gets s = 0.25, and
        // its height would round to 0, which is why both sides are held to at least 1.
        const double s = double(PictureRepository::kMaxKeptTipSide) / longer;
        img = img.convertToFormat(kPixelFormat)
                  .scaled(std::max(1, RoundI(img.width() * s)), std::max(1, RoundI(img.height() * s)),
                          Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return MakeImage(std::move(img));
}

// A JPEG or PNG member of the embedded archive.
SharedPicture DecodePicture(const QByteArray& bytes) {
    QImage img;
    if (!img.loadFromData(bytes)) return nullptr;
    // In place where the formats allow (a JPEG's RGB32 only gains its opaque alpha):
    // no second picture-sized buffer.
    img.convertTo(kPixelFormat);
    return MakeImage(std::move(img));
}

// The members of the embedded archive read so far, decoded when one is first asked
// for: member i is given only when every member before it decoded too, as a loading
// that stops at the first failure would have given it.
class EmbeddedMembers {
public:
    // pictures_ is sized from the member bytes_, not the parameter that has been moved from. This
    // relies on bytes_ being declared before pictures_.
    explicit EmbeddedMembers(std::vector<QByteArray> bytes) : bytes_(std::move(bytes)), pictures_(bytes_.size()) {}

    // Member `index` decoded; nil when it or one before it cannot be decoded.
    SharedPicture Get(size_t index) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (index >= bytes_.size()) return nullptr;
        // Continues where the last call stopped, so asking for member 4 first decodes 0 to 4 and a
        // later request for 2 decodes nothing.
        for (; decoded_ <= index && decoded_ < bytes_.size() && !failed_; ++decoded_) {
            pictures_[decoded_] = DecodePicture(bytes_[decoded_]);
            // The packed bytes are released as soon as their picture exists, or has failed.
            bytes_[decoded_] = QByteArray();
            if (!pictures_[decoded_]) failed_ = true;
        }
        // The increment still runs after a failure, so decoded_ - 1 is the member that failed. If
        // member 2 fails, decoded_ ends at 3: members 0 and 1 are given, 2 and later are nil.
        return !failed_ || index < decoded_ - 1 ? pictures_[index] : nullptr;
    }

private:
    std::mutex mutex_;
    std::vector<QByteArray> bytes_;
    std::vector<SharedPicture> pictures_;
    size_t decoded_ = 0;
    bool failed_ = false;
};

}  // namespace

SharedPicture DecodeBrushPicture(const QByteArray& bytes) {
    QBuffer buf;
    // QBuffer accepts new data only while closed, so this comes before open.
    buf.setData(bytes);
    if (!buf.open(QIODevice::ReadOnly)) return nullptr;
    QImageReader reader(&buf);
    return DecodeWithLimits(reader);
}

SharedPicture DecodeBrushPictureFile(const QString& fileName) {
    QImageReader reader(fileName);
    return DecodeWithLimits(reader);
}

bool IsBrushArchiveName(const QString& name) {
    const QString ext = LowerExtension(name);
    return ext == QLatin1String(".abr") || ext == QLatin1String(".afbrushes");
}

// A null archive counts as having no brushes, so the result of a failed open can be passed in
// directly.
bool ZipHasPngBrushes(zip_t* zip) {
    if (!zip) return false;
    const zip_int64_t n = zip_get_num_entries(zip, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        const QString name = MemberName(zip, static_cast<zip_uint64_t>(i));
        if (!name.isEmpty() && !IsJunkZipEntry(name) && LowerExtension(name) == QLatin1String(".png")) return true;
    }
    return false;
}

bool ZipHasBrushArchives(const QString& fileName) {
    int error = 0;
    ZipHandle zip = OpenZipFile(fileName, &error);
    // PNG tips take precedence: one PNG member is enough to answer false, even if brush archives
    // lie beside it.
    if (!zip || ZipHasPngBrushes(zip.get())) return false;
    const zip_int64_t n = zip_get_num_entries(zip.get(), 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        const QString name = MemberName(zip.get(), static_cast<zip_uint64_t>(i));
        if (!name.isEmpty() && !IsJunkZipEntry(name) && IsBrushArchiveName(name)) return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// The repository

PictureRepository::PictureRepository() { FillPictures(); }

PictureRepository::~PictureRepository() = default;

// The order matters: attaching creates the texture list's items, and the archive loading builds
// its list of wanted members from them. On an empty list no texture member would be requested.
void PictureRepository::FillPictures() {
    AttachBuiltInPictures();
    LoadEmbeddedImages();
    LoadTexturesWhenAsked();
}

void PictureRepository::AttachBuiltInPictures() {
    RegisterBuiltInPictures();
    auto builtIn = [](const char* name) {
        // The path is worked out now and stored in the function, so `name` need not outlive this
        // call.
        return std::make_shared<LazyPicture>([path = BuiltInPicturePath(QLatin1String(name))] { return DecodeBuiltInFile(path); });
    };
    // One source for two slots means one decode. Replacing Brushes later does not touch
    // DefaultBrushes, since each slot keeps its own pointer.
    auto brushes = builtIn("DefaultBrushes.png");
    Brushes.SetBuiltIn(brushes);
    DefaultBrushes.SetBuiltIn(brushes);  // the same picture object at start
    WatercolorBrushes.SetBuiltIn(builtIn("WatercolorBrushes.png"));
    PastelBrushes.SetBuiltIn(builtIn("PastelBrushes.png"));
    TemplateMatchingBrushes.SetBuiltIn(builtIn("TemplateMatchingBrushes.png"));
    PaintBrushSim.SetBuiltIn(builtIn("PaintBrushSim.png"));
    PaintBrushSim2.SetBuiltIn(builtIn("PaintBrushSim2.png"));
    PaintBrushSim3.SetBuiltIn(builtIn("PaintBrushSim3.png"));
    // The count test keeps a repeated fill from appending the frames again, because Add and
    // AddBuiltIn do not look for duplicates. In that case Frame is left alone as well.
    if (FrameList.Count() == 0)
        for (int i = 1; i <= 9; ++i) {
            const QByteArray name = QStringLiteral("frames/%1.png").arg(i).toLatin1();
            auto frame = builtIn(name.constData());
            FrameList.AddBuiltIn(QString::number(i), frame);
            if (i == 2) Frame.SetBuiltIn(frame);
        }
    if (TextureList.Count() == 0)
        for (const char* name : kTextureNames) TextureList.AddBuiltIn(QLatin1String(name), nullptr);
}

void PictureRepository::LoadEmbeddedImages() {
    RegisterBuiltInPictures();
    QFile f(BuiltInPicturePath(QStringLiteral("TINTORAMIQUE_IMAGES")));
    if (!f.open(QIODevice::ReadOnly)) {
        DebugLog(QStringLiteral("Repository: the picture archive is missing"));
        return;
    }
    // The temporary array lives until the call returns, which is long enough because the archive
    // is opened and closed inside it.
    LoadEmbeddedImagesFrom(f.readAll());
}

// Copies the wanted members out of the archive before returning, so later decoding needs neither
// the ZIP handle nor `archive`.
void PictureRepository::LoadEmbeddedImagesFrom(const QByteArray& archive) {
    ZipHandle zip = OpenZipBytes(archive);
    if (!zip) return;
    struct Target {
        QString member;
        std::function<void(std::shared_ptr<LazyPicture>)> put;
    };
    // Position i here matches position i in `bytes` and in EmbeddedMembers, so the order of the
    // entries decides which pictures an earlier failure blocks.
    std::vector<Target> targets;
    auto slot = [&](const char* member, PictureSlot& s) {
        targets.push_back({QLatin1String(member), [&s](std::shared_ptr<LazyPicture> p) { s.SetPending(std::move(p)); }});
    };
    slot("DefaultImage.jpg", DefaultImage);
    slot("WatercolorTexture.jpg", WatercolorTexture);
    slot("PencilTexture.jpg", PencilTexture);
    slot("OldFilmTexture.jpg", OldFilmTexture);
    slot("VCLwatercolortexture.jpg", VCLwatercolortexture);
    for (int i = 0, n = TextureList.Count(); i < n; ++i)
        targets.push_back({QStringLiteral("TL_") + TextureList.Name(i) + QStringLiteral(".jpg"),
                           [this, i](std::shared_ptr<LazyPicture> p) { TextureList.SetPending(i, std::move(p)); }});
    // Read the members in order up to the first one missing; they are decoded in order
    // when first asked for, up to the first failure.
    std::vector<QByteArray> bytes;
    for (const Target& target : targets) {
        zip_uint64_t index = 0;
        QByteArray member;
        // Stops at the first gap instead of skipping it. If the third member is absent, only the
        // first two slots get a source, and the remaining slots and all textures keep what they
        // had.
        if (!FindMember(zip.get(), target.member, index) || !ReadMember(zip.get(), index, kMaxMemberBytes, member)) break;
        bytes.push_back(std::move(member));
    }
    // Taken before the vector is moved away on the next line.
    const size_t readable = bytes.size();
    auto members = std::make_shared<EmbeddedMembers>(std::move(bytes));
    // Each function holds a share of `members`, so the bytes and pictures live as long as some
    // source that has not yet run needs them.
    for (size_t i = 0; i < readable; ++i)
        targets[i].put(std::make_shared<LazyPicture>([members, i] { return members->Get(i); }));
}

// Builds the table at once, decoding the texture if it is still pending. Needed after
// WatercolorTexture is replaced, because a table already made does not follow the slot.
void PictureRepository::LoadTextures() {
    if (std::shared_ptr<const IntArray2D> table = TextureTable()) WatercolorTexturePixels.Set(std::move(table));
}

void PictureRepository::LoadTexturesWhenAsked() {
    // The table is made from whatever WatercolorTexture holds at the first request, not at this
    // call. The function captures `this`, which is sound because the value is a member of the
    // repository and the repository cannot be copied.
    WatercolorTexturePixels.SetPending([this] { return TextureTable(); });
}

std::shared_ptr<const IntArray2D> PictureRepository::TextureTable() const {
    // Holding this pointer keeps the pixels alive and unchanged through the loops, even if another
    // thread replaces the texture.
    const SharedPicture texture = WatercolorTexture.Get();
    if (!texture || texture->width() <= 0 || texture->height() <= 0) return nullptr;
    const int w = texture->width(), h = texture->height();
    auto table = std::make_shared<IntArray2D>(h, std::vector<int32_t>(w));
    for (int y = 0; y < h; ++y) {
        const uint32_t* row = ConstRow(*texture, y);
        int32_t* out = (*table)[y].data();
        for (int x = 0; x < w; ++x) {
            const uint32_t p = row[x];
            // A pixel with R 200, G 100, B 50 gives 59.8 + 58.7 + 5.7 = 124.2, stored as 124.
            out[x] = static_cast<int32_t>(RoundHalfEven(kLumR * PixR(p) + kLumG * PixG(p) + kLumB * PixB(p)));
        }
    }
    return table;
}

void PictureRepository::ShowPlainMessage(const QString& text) {
    if (ShowMessage) ShowMessage(text);
    else DebugLog(QStringLiteral("Repository message: ") + text);
}

int PictureRepository::BuildBrushRepository(const BrushList& brushList) {
    const int n = static_cast<int>(brushList.size());
    if (n == 0) return 0;
    // Rounds up to whole rows: 8 tips need (8 + 7) / 8 = 1 row, 9 tips need 2 and so a sheet 512
    // high.
    const int rows = (n + kAtlasColumns - 1) / kAtlasColumns;
    Surface atlas = MakeSurface(kAtlasWidth, kAtlasCell * rows);
    if (atlas.isNull()) {
        DebugLogFmt("Brushes: no memory for a sheet of %d tips", n);
        return 0;
    }
    {
        // The inner block ends the painter before the sheet is moved into MakeImage; a painter
        // must not outlive its hold on the image it draws to.
        QPainter p(&atlas);
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);  // the fast sampling
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        for (int i = 0; i < n; ++i) {
            const SharedPicture& tip = brushList[i];
            // A missing tip leaves its cell transparent instead of closing the gap, so tip i stays
            // in cell i. It still counts in the returned number.
            if (!tip || tip->width() <= 0 || tip->height() <= 0) continue;
            // The smaller ratio makes the tip fit both ways, and small tips are enlarged too. A
            // 128 x 64 tip has ratios 2 and 4, so it is drawn 256 x 128. As tip 10 it goes to
            // column 2, row 1: left 512, top 256 + 64 = 320.
            const double s = std::min(double(kAtlasCell) / tip->width(), double(kAtlasCell) / tip->height());
            const double w = s * tip->width(), h = s * tip->height();
            const double left = kAtlasCell * (i % kAtlasColumns) + (kAtlasCell - w) / 2;
            const double top = kAtlasCell * (i / kAtlasColumns) + (kAtlasCell - h) / 2;
            p.drawImage(QRectF(left, top, w, h), *tip);
        }
    }
    // The finished sheet is swapped in as a whole, so a worker sees either the old sheet or the
    // new one, not a half-painted one.
    Brushes.Set(MakeImage(std::move(atlas)));
    return n;
}

// ---------------------------------------------------------------------------
// The global repository

namespace {
std::mutex gFormMutex;
std::shared_ptr<PictureRepository> gForm;
}  // namespace

// Returns a share of the repository, so a caller that keeps it can go on working after
// FreeRepository. The result has to be tested for nil.
std::shared_ptr<PictureRepository> Repository() {
    std::lock_guard<std::mutex> lock(gFormMutex);
    return gForm;
}

std::shared_ptr<PictureRepository> CreateRepository() {
    std::lock_guard<std::mutex> lock(gFormMutex);
    // The constructor runs under the lock, so simultaneous first calls make one repository. Code
    // reached from the constructor must not call Repository(), as this mutex cannot be locked
    // twice by one thread.
    if (!gForm) gForm = std::make_shared<PictureRepository>();
    return gForm;
}

void FreeRepository() {
    // Declared outside the block so that, if this was the last reference, the repository is
    // destroyed after the lock is released.
    std::shared_ptr<PictureRepository> old;
    {
        std::lock_guard<std::mutex> lock(gFormMutex);
        old.swap(gForm);
    }
}

} // namespace tq
