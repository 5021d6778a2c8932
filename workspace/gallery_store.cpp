#include "workspace/gallery_store.h"

#include "gfx/resample.h"
#include "workspace/image_history.h"
#include "workspace/images_differ.h"

#include <algorithm>
#include <cstdint>
#include <vector>
#include <cmath>

namespace tq {

namespace {

// The mean of each k x k block (premultiplied, so colours and coverage average alike);
// the blocks at the right and bottom edges take the pixels they have. One thread: the
// thumbnail is made on a background task, beside the effect's loops.
QImage BoxShrink(const QImage& src, int k) {
    const int sw = src.width(), sh = src.height();
    const int w = (sw + k - 1) / k, h = (sh + k - 1) / k;
    QImage out(w, h, kPixelFormat);
    if (out.isNull()) return out;
    uchar* const bits = out.bits();
    const qsizetype stride = out.bytesPerLine();
    {
        std::vector<uint32_t> sums(static_cast<size_t>(w) * 4);
        for (int by = 0; by < h; ++by) {
            std::fill(sums.begin(), sums.end(), 0u);
            const int y0 = by * k, y1 = std::min(sh, y0 + k);
            for (int y = y0; y < y1; ++y) {
                const auto* row = reinterpret_cast<const uint32_t*>(src.constScanLine(y));
                for (int bx = 0; bx < w; ++bx) {
                    uint32_t* s = &sums[static_cast<size_t>(bx) * 4];
                    const int x1 = std::min(sw, (bx + 1) * k);
                    for (int x = bx * k; x < x1; ++x) {
                        const uint32_t p = row[x];
                        s[0] += p >> 24;
                        s[1] += (p >> 16) & 0xFF;
                        s[2] += (p >> 8) & 0xFF;
                        s[3] += p & 0xFF;
                    }
                }
            }
            auto* dst = reinterpret_cast<uint32_t*>(bits + by * stride);
            for (int bx = 0; bx < w; ++bx) {
                const uint32_t n = uint32_t(std::min(sw, (bx + 1) * k) - bx * k) * uint32_t(y1 - y0);
                const uint32_t* s = &sums[static_cast<size_t>(bx) * 4];
                auto mean = [&](int c) { return (s[c] + n / 2) / n; };
                dst[bx] = (mean(0) << 24) | (mean(1) << 16) | (mean(2) << 8) | mean(3);
            }
        }
    }
    return out;
}

} // namespace

QImage MakeGalleryThumbnail(const QImage& picture, int edge) {
    if (picture.isNull() || edge < 1) return QImage();
    const double scale = std::min({1.0, double(edge) / picture.width(), double(edge) / picture.height()});
    const int w = std::max(1, static_cast<int>(std::lround(picture.width() * scale)));
    const int h = std::max(1, static_cast<int>(std::lround(picture.height() * scale)));
    QImage src = picture.format() == kPixelFormat ? picture : picture.convertToFormat(kPixelFormat);
    if (w == src.width() && h == src.height()) return src.copy();
    // A large picture (a photograph is twenty times the thumbnail) is first averaged in
    // blocks down to three times the thumbnail or more: the cubic filter then reads a
    // few pixels per tap instead of hundreds, and the thumbnail, made at every history
    // state, takes a few milliseconds instead of a large part of a second.
    const int block = static_cast<int>(1.0 / scale / 3.0);
    if (block >= 2) src = BoxShrink(src, block);
    return ResizeImage(src, w, h, ResampleFilter::Mitchell);
}

std::vector<GalleryAddition> GalleryAdditionsForSave(const SharedPicture& displayImg, const SharedPicture& sourceImg,
                                                      bool isSourceChange) {
    std::vector<GalleryAddition> out;
    if (isSourceChange) {
        if (sourceImg) out.push_back({sourceImg, true});
        if (displayImg && ImagesDiffer(sourceImg, displayImg, 1000)) out.push_back({displayImg, false});
    } else if (displayImg) {
        out.push_back({displayImg, false});
    }
    return out;
}

GalleryStore::GalleryStore() : GalleryStore(Limits{}) {}

GalleryStore::GalleryStore(Limits limits)
    : limits_(limits), self_(std::make_shared<GalleryStore*>(this)) {
    encoder_ = [](const SharedPicture& p) { return EncodeHistoryImage(p, ImageHistory::kJpegQuality); };
    decoder_ = [](const QByteArray& d) { return DecodeHistoryImage(d); };
    runner_ = [](std::function<QByteArray()> work, std::function<void(QByteArray)> done) { done(work()); };
    thumbnailRunner_ = [](std::function<QImage()> work, std::function<void(QImage)> done) { done(work()); };
}

GalleryStore::~GalleryStore() { *self_ = nullptr; }

void GalleryStore::SetEncoder(Encoder encoder) { encoder_ = std::move(encoder); }
void GalleryStore::SetDecoder(Decoder decoder) { decoder_ = std::move(decoder); }
void GalleryStore::SetJobRunner(JobRunner runner) { runner_ = std::move(runner); }
void GalleryStore::SetThumbnailRunner(ThumbnailRunner runner) { thumbnailRunner_ = std::move(runner); }
void GalleryStore::SetThumbnailListener(ThumbnailListener listener) { thumbnailListener_ = std::move(listener); }

bool GalleryStore::Add(const SharedPicture& picture, bool isSource, const QString& fileName, int32_t vectStamp) {
    if (!picture || picture->isNull()) return false;
    GalleryItem item;
    item.key = nextKey_++;
    item.thumbnailPending = true;
    item.width = picture->width();
    item.height = picture->height();
    item.isSource = isSource;
    item.fileName = fileName;
    item.vectStamp = vectStamp;
    item.picture = picture;
    const uint64_t key = item.key;
    items_.insert(items_.begin(), std::move(item));
    // The job holds the picture itself: the item may meanwhile hand it to an encoder,
    // move along as newer items arrive, or go with a clear (its thumbnail then drops).
    const std::weak_ptr<GalleryStore*> weak = self_;
    thumbnailRunner_([picture] { return MakeGalleryThumbnail(*picture, kThumbEdge); },
                     [weak, key](QImage thumbnail) {
                         if (const auto self = weak.lock(); self && *self) (*self)->ThumbnailDone(key, thumbnail);
                     });
    Settle();
    return true;
}

void GalleryStore::ThumbnailDone(uint64_t key, const QImage& thumbnail) {
    const auto it = std::find_if(items_.begin(), items_.end(), [key](const GalleryItem& i) { return i.key == key; });
    if (it == items_.end()) return;
    it->thumbnail = thumbnail;
    it->thumbnailPending = false;
    if (thumbnailListener_) thumbnailListener_(static_cast<int>(it - items_.begin()));
}

SharedPicture GalleryStore::Picture(int index) const {
    if (!ValidIndex(index)) return nullptr;
    const GalleryItem& item = Item(index);
    if (item.picture) return item.picture;
    if (item.encoded.isEmpty()) return nullptr;
    return decoder_(item.encoded);
}

void GalleryStore::Clear() { items_.clear(); }

int64_t GalleryStore::HeldBytes() const {
    int64_t bytes = 0;
    for (const GalleryItem& item : items_) {
        bytes += item.thumbnail.sizeInBytes() + item.encoded.size();
        if (item.picture) bytes += item.picture->sizeInBytes();
    }
    return bytes;
}

int64_t GalleryStore::EncodedBytes() const {
    int64_t bytes = 0;
    for (const GalleryItem& item : items_) bytes += item.encoded.size();
    return bytes;
}

void GalleryStore::Settle() {
    // Items past the newest few hand their picture to an encoder.
    for (size_t i = static_cast<size_t>(std::max(0, limits_.keptDecoded)); i < items_.size(); ++i) {
        GalleryItem& item = items_[i];
        if (!item.picture || item.encoding) continue;
        item.encoding = true;
        const SharedPicture picture = item.picture;
        const Encoder encoder = encoder_;
        const std::weak_ptr<GalleryStore*> weak = self_;
        const uint64_t key = item.key;
        runner_([picture, encoder] { return encoder(picture); },
                [weak, key](QByteArray data) {
                    if (const auto self = weak.lock(); self && *self) (*self)->EncodingDone(key, data);
                });
    }
    // The oldest copies go first when the copies together pass the budget.
    int64_t encoded = EncodedBytes();
    for (auto it = items_.rbegin(); it != items_.rend() && encoded > limits_.encodedBudget; ++it) {
        if (it->encoded.isEmpty()) continue;
        encoded -= it->encoded.size();
        it->encoded = QByteArray();
    }
}

void GalleryStore::EncodingDone(uint64_t key, const QByteArray& data) {
    const auto it = std::find_if(items_.begin(), items_.end(), [key](const GalleryItem& i) { return i.key == key; });
    if (it == items_.end()) return;
    it->encoding = false;
    // A failed encoding keeps the picture decoded rather than losing it.
    if (data.isEmpty()) return;
    it->encoded = data;
    it->picture = nullptr;
    Settle();
}

} // namespace tq
