#pragma once
// The gallery's pictures, newest first, with bounded memory.
//
// Every item keeps a small thumbnail (fitted into kThumbEdge x kThumbEdge with cubic
// resampling), made by a job of the thumbnail runner: until it lands the item's
// thumbnail is null and `thumbnailPending` set; then the thumbnail listener is told. Only the newest `keptDecoded` items keep their full picture (usually
// the very pictures the window shows, so they cost nothing extra); an older item holds
// its picture encoded as the undo history does (JPEG for opaque pictures, PNG
// otherwise) and is decoded when it is used. The encoded copies together stay within
// `encodedBudget` bytes: beyond it the oldest items give theirs up and keep only the
// thumbnail (Picture() is then nil).
//
// So the bytes held are at most: count x kThumbEdge² x 4 (thumbnails) + keptDecoded
// full pictures + encodedBudget, plus the pictures of encodings still running.
#include "gfx/image.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace tq {

struct GalleryItem {
    uint64_t key = 0;     // never reused within a store
    QImage thumbnail;     // premultiplied, fitted into kThumbEdge²; null while pending
    bool thumbnailPending = false;
    int width = 0, height = 0;
    bool isSource = false;
    QString fileName;     // full path it was added from; empty for pictures of the window
    int32_t vectStamp = 0;
    SharedPicture picture;     // the full picture while held decoded
    QByteArray encoded;   // the full picture encoded, once it is no longer held decoded
    bool encoding = false;
};

class GalleryStore {
public:
    static constexpr int kThumbEdge = 204;
    struct Limits {
        int keptDecoded = 2;
        int64_t encodedBudget = int64_t(256) << 20;
    };
    using Encoder = std::function<QByteArray(const SharedPicture& picture)>;
    using Decoder = std::function<SharedPicture(const QByteArray& data)>;
    // Runs `work` (any thread) and then `done` with its result on the store's thread.
    // The default runs both at once on the caller's thread.
    using JobRunner = std::function<void(std::function<QByteArray()> work, std::function<void(QByteArray)> done)>;
    // The same for thumbnails.
    using ThumbnailRunner = std::function<void(std::function<QImage()> work, std::function<void(QImage)> done)>;
    // Told the index of an item whose thumbnail has just landed.
    using ThumbnailListener = std::function<void(int index)>;

    GalleryStore();
    explicit GalleryStore(Limits limits);
    ~GalleryStore();
    GalleryStore(const GalleryStore&) = delete;
    GalleryStore& operator=(const GalleryStore&) = delete;

    void SetEncoder(Encoder encoder);
    void SetDecoder(Decoder decoder);
    void SetJobRunner(JobRunner runner);
    void SetThumbnailRunner(ThumbnailRunner runner);
    void SetThumbnailListener(ThumbnailListener listener);

    // Inserts the picture at index 0 (nothing for nil or empty pictures). Returns false
    // when nothing was added.
    bool Add(const SharedPicture& picture, bool isSource, const QString& fileName = QString(), int32_t vectStamp = 0);
    int Count() const { return static_cast<int>(items_.size()); }
    bool ValidIndex(int index) const { return index >= 0 && index < Count(); }
    const GalleryItem& Item(int index) const { return items_[static_cast<size_t>(index)]; }
    // The full picture of item `index`: held, or decoded from its copy (a fresh
    // picture each time); nil for an invalid index or an item that kept only its
    // thumbnail.
    SharedPicture Picture(int index) const;
    // The vector stamp the item carries (0 for none or an invalid index).
    int32_t VectStamp(int index) const { return ValidIndex(index) ? Item(index).vectStamp : 0; }
    void Clear();

    // Bytes of thumbnails, decoded pictures and encoded copies held now.
    int64_t HeldBytes() const;
    int64_t EncodedBytes() const;
    const Limits& limits() const { return limits_; }

private:
    void Settle();
    void EncodingDone(uint64_t key, const QByteArray& data);
    void ThumbnailDone(uint64_t key, const QImage& thumbnail);

    Limits limits_;
    Encoder encoder_;
    Decoder decoder_;
    JobRunner runner_;
    ThumbnailRunner thumbnailRunner_;
    ThumbnailListener thumbnailListener_;
    std::vector<GalleryItem> items_;
    uint64_t nextKey_ = 1;
    // Lets finished encodings and thumbnails tell whether the store still exists.
    std::shared_ptr<GalleryStore*> self_;
};

// The thumbnail of a picture: fitted into edge x edge (aspect kept, never enlarged)
// with Mitchell cubic resampling.
QImage MakeGalleryThumbnail(const QImage& picture, int edge);

// What one saved state adds to the gallery, in the order to add (each goes to the
// front): with a source change, the source when given, then the result when given and
// different from the source (1000 samples); otherwise the result when given.
struct GalleryAddition {
    SharedPicture picture;
    bool isSource = false;
};
std::vector<GalleryAddition> GalleryAdditionsForSave(const SharedPicture& displayImg, const SharedPicture& sourceImg,
                                                      bool isSourceChange);

} // namespace tq
