#include "workspace/gallery_store.h"

#include "gfx/resample.h"
#include "workspace/image_history.h"
#include "workspace/images_differ.h"

#include <algorithm>
#include <cmath>

namespace tq {

QImage MakeGalleryThumbnail(const QImage& picture, int edge) {
    if (picture.isNull() || edge < 1) return QImage();
    const double scale = std::min({1.0, double(edge) / picture.width(), double(edge) / picture.height()});
    const int w = std::max(1, static_cast<int>(std::lround(picture.width() * scale)));
    const int h = std::max(1, static_cast<int>(std::lround(picture.height() * scale)));
    const QImage src = picture.format() == kPixelFormat ? picture : picture.convertToFormat(kPixelFormat);
    if (w == src.width() && h == src.height()) return src.copy();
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
}

GalleryStore::~GalleryStore() { *self_ = nullptr; }

void GalleryStore::SetEncoder(Encoder encoder) { encoder_ = std::move(encoder); }
void GalleryStore::SetDecoder(Decoder decoder) { decoder_ = std::move(decoder); }
void GalleryStore::SetJobRunner(JobRunner runner) { runner_ = std::move(runner); }

bool GalleryStore::Add(const SharedPicture& picture, bool isSource, const QString& fileName, int32_t vectStamp) {
    if (!picture || picture->isNull()) return false;
    GalleryItem item;
    item.key = nextKey_++;
    item.thumbnail = MakeGalleryThumbnail(*picture, kThumbEdge);
    item.width = picture->width();
    item.height = picture->height();
    item.isSource = isSource;
    item.fileName = fileName;
    item.vectStamp = vectStamp;
    item.picture = picture;
    items_.insert(items_.begin(), std::move(item));
    Settle();
    return true;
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
