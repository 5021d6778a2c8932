#pragma once
// The picture repository `PictureRepository`: the program's built-in pictures (default photograph,
// textures, brush sheets, bristle tips, frames), the grey-level table of the watercolour
// texture, and the reading of brush tips from the user's files into the brush sheet.
//
// One repository is made at start-up (CreateRepository) and reached from anywhere through
// Repository(); it needs no window, so headless runs and tests use it the same way.
//
// Pictures are shared between the main thread, which replaces some of them (the
// working brush sheet, a loaded texture), and effect workers, which read them. Each
// picture lives in a slot that hands out an immutable picture (SharedPicture); replacing
// a picture swaps the pointer under the slot's lock, so a worker keeps reading the
// picture it took, whole, however the slot changes meanwhile.
#include "core/brush_file_readers.h"
#include "gfx/image.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

typedef struct zip zip_t;

namespace tq {

// A table of integers indexed [row][column].
using IntArray2D = std::vector<std::vector<int32_t>>;

class LazyPicture;

// One picture of the repository. Built-in pictures are decoded on first use.
class PictureSlot {
public:
    PictureSlot() = default;
    PictureSlot(const PictureSlot&) = delete;
    PictureSlot& operator=(const PictureSlot&) = delete;

    // The current picture (nil when there is none).
    SharedPicture Get() const;
    // Replaces the picture; readers that took the old one keep it.
    void Set(SharedPicture picture);
    // True when the slot holds a picture of positive width and height.
    bool HasBitmap() const;

private:
    friend class PictureRepository;
    friend class PictureList;
    void SetBuiltIn(std::shared_ptr<LazyPicture> source);
    // Keeps the current picture until `source` is first asked for; a source that then
    // gives nothing leaves it so.
    void SetPending(std::shared_ptr<LazyPicture> source);

    mutable std::mutex mutex_;
    mutable SharedPicture picture_;
    mutable std::shared_ptr<LazyPicture> pending_;
};

// One item of an image list: its name and its picture (nil when empty).
struct ImageListItem {
    QString Name;
    SharedPicture Bitmap;
};

// A list of named pictures (the frame and texture galleries). Items are only ever
// appended, so an index stays valid for the life of the program.
class PictureList {
public:
    PictureList() = default;
    PictureList(const PictureList&) = delete;
    PictureList& operator=(const PictureList&) = delete;

    int Count() const;
    QString Name(int index) const;         // empty for an index out of range
    SharedPicture Bitmap(int index) const;      // nil for an index out of range
    int IndexOf(const QString& name) const;  // -1 when absent
    std::vector<ImageListItem> Items() const;
    // Appends an item and returns its index.
    int Add(const QString& name, SharedPicture bitmap);
    // Replaces the picture of an item (ignored for an index out of range).
    void SetBitmap(int index, SharedPicture bitmap);

private:
    friend class PictureRepository;
    int AddBuiltIn(const QString& name, std::shared_ptr<LazyPicture> source);
    void SetPending(int index, std::shared_ptr<LazyPicture> source);
    struct Entry {
        QString name;
        std::shared_ptr<PictureSlot> slot;
    };
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
};

// An immutable value shared by pointer, replaced as a whole; or made when first asked
// for.
template <class T>
class SharedValue {
public:
    std::shared_ptr<const T> Get() const {
        std::lock_guard<std::mutex> lock(mutex_);
        if (maker_) {
            const std::function<std::shared_ptr<const T>()> make = std::move(maker_);
            maker_ = nullptr;
            if (std::shared_ptr<const T> made = make()) value_ = std::move(made);
        }
        return value_;
    }
    void Set(std::shared_ptr<const T> value) {
        std::lock_guard<std::mutex> lock(mutex_);
        maker_ = nullptr;
        value_ = std::move(value);
    }
    // The value is made by `maker` when first asked for; a maker that gives nothing
    // leaves the value as it was.
    void SetPending(std::function<std::shared_ptr<const T>()> maker) {
        std::lock_guard<std::mutex> lock(mutex_);
        maker_ = std::move(maker);
    }

private:
    mutable std::mutex mutex_;
    mutable std::shared_ptr<const T> value_;
    mutable std::function<std::shared_ptr<const T>()> maker_;
};

class PictureRepository {
public:
    // Limits of the brush readers: tips larger than this are scaled down to it, and
    // one call appends at most this many tips.
    static constexpr int kMaxBrushSize = 256;
    static constexpr int kMaxBrushCount = 150;
    // Archive members larger than this are skipped, as are pictures whose declared
    // size exceeds kMaxBrushPictureSide on a side or kMaxBrushPicturePixels in all.
    static constexpr int64_t kMaxMemberBytes = 64ll << 20;
    static constexpr int kMaxBrushPictureSide = 16384;
    static constexpr int64_t kMaxBrushPicturePixels = 16ll << 20;
    // PNG tips are kept at most this large on their longer side (the sheet's cells are
    // 256 pixels), so a pack of huge pictures cannot exhaust the memory.
    static constexpr int kMaxKeptTipSide = 1024;
    // Brush sheet layout.
    static constexpr int kAtlasWidth = 2048;
    static constexpr int kAtlasCell = 256;
    static constexpr int kAtlasColumns = 8;

    // Fills every picture.
    PictureRepository();
    ~PictureRepository();
    PictureRepository(const PictureRepository&) = delete;
    PictureRepository& operator=(const PictureRepository&) = delete;

    // LoadEmbeddedImages, then LoadTextures (the table is made when first asked for).
    // The PNG pictures of the repository are attached first; they are decoded when
    // first asked for.
    void FillPictures();
    // Fills DefaultImage, WatercolorTexture, PencilTexture, OldFilmTexture,
    // VCLwatercolortexture and the texture list from the embedded archive
    // "TINTORAMIQUE_IMAGES". A failure stops the loading silently; pictures not
    // loaded keep what they had. The members are read at once and decoded when one
    // of them is first asked for (a run that uses none decodes none), each only after
    // every member before it decoded, so the outcome is that of a loading done at once.
    void LoadEmbeddedImages();
    // The same from the bytes of a ZIP archive.
    void LoadEmbeddedImagesFrom(const QByteArray& archive);
    // Rebuilds WatercolorTexturePixels from WatercolorTexture: round(0.299 R + 0.587 G
    // + 0.114 B) of every pixel's stored bytes (alpha ignored). Without a picture, or
    // with an empty one, the table keeps its content.
    void LoadTextures();
    // The same when the table is first asked for (the picture is decoded then).
    void LoadTexturesWhenAsked();
    // Packs the tips into a brush sheet (2048 wide, 8 cells of 256 x 256 per row,
    // transparent ground, each tip scaled to fit its cell with its aspect kept and
    // centred) and puts it into Brushes. Returns the number of tips; 0 for an empty
    // list, which leaves Brushes unchanged.
    int BuildBrushRepository(const BrushList& brushList);

    // Pictures, in the order of the form.
    PictureSlot DefaultImage;           // default photograph
    PictureSlot WatercolorTexture;      // watercolour paper; replaced by a user texture
    PictureSlot Frame;                  // the selected frame (frame "2" at start)
    PictureSlot Brushes;                // working brush sheet the painting effects read
    PictureSlot DefaultBrushes;         // built-in brush sheet, 2048 x 1536 (40 tips)
    PictureSlot WatercolorBrushes;      // built-in blot sheet, 2048 x 768
    PictureSlot PencilTexture;          // pencil grain ramp, 512 x 166
    PictureList FrameList;              // frames "1" .. "9"
    PictureSlot TemplateMatchingBrushes;  // dark strokes on white, 1250 x 2000
    PictureList TextureList;            // "Canvas", "Paper", "Impasto", "watercolor", "cardboard", "fabric"
    PictureSlot PastelBrushes;          // built-in pastel sheet, 2048 x 512
    PictureSlot OldFilmTexture;         // old-film overlay
    PictureSlot PaintBrushSim;          // bristle tips, 80 x 80, 54 x 56, 38 x 39
    PictureSlot PaintBrushSim2;
    PictureSlot PaintBrushSim3;
    PictureSlot VCLwatercolortexture;   // watercolour paper read by the effect engine
    // Grey levels of WatercolorTexture, [row][column].
    SharedValue<IntArray2D> WatercolorTexturePixels;
    // Set by the brush loading when it showed a format message.
    std::atomic<bool> BrushErrorShown{false};

    // Shows a plain message to the user (the window installs a message box). Without
    // it the message goes to the debug log.
    std::function<void(const QString& text)> ShowMessage;
    // Shows the text with ShowMessage, or logs it when none is installed.
    void ShowPlainMessage(const QString& text);

private:
    void AttachBuiltInPictures();
    std::shared_ptr<const IntArray2D> TextureTable() const;
};

// The repository made at start-up; nil before CreateRepository and after FreeRepository.
std::shared_ptr<PictureRepository> Repository();
// Makes the repository once (later calls return the same one).
std::shared_ptr<PictureRepository> CreateRepository();
// Drops the global reference at shutdown (holders of a reference keep it alive).
void FreeRepository();

// True when the extension of `name` is ".abr" or ".afbrushes" (ASCII letters in any case).
bool IsBrushArchiveName(const QString& name);
// True when the opened archive has a member, not junk, with the extension ".png".
bool ZipHasPngBrushes(zip_t* zip);

// Read-only ZIP archives of brush packs.
struct ZipCloser {
    void operator()(zip_t* z) const; // discards: nothing to write back
};
using ZipHandle = std::unique_ptr<zip_t, ZipCloser>;
ZipHandle OpenZipFile(const QString& fileName, int* error);
// Name of a member; empty when it has none.
QString MemberName(zip_t* zip, uint64_t index);
// Reads a whole member, in blocks of 1 MiB, into `out`. False when the member is
// missing, declares more than `cap` bytes, delivers more than it declared, or fails.
bool ReadMember(zip_t* zip, uint64_t index, int64_t cap, QByteArray& out);
// True when the ZIP file holds no PNG brush but some member (not junk) that is a
// brush archive; false also when it cannot be opened or read.
bool ZipHasBrushArchives(const QString& fileName);

// Decodes a brush tip: nil when the data is not a picture or declares a size beyond
// the limits above; a picture larger than kMaxKeptTipSide is scaled down to it.
SharedPicture DecodeBrushPicture(const QByteArray& bytes);
SharedPicture DecodeBrushPictureFile(const QString& fileName);

} // namespace tq
