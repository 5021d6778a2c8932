#include "workspace/image_history.h"

#include "engine/effect_run.h"
#include "engine/kept_pictures.h"
#include "engine/picture_decoding.h"
#include "gfx/main_thread.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QMetaObject>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

namespace tq {

namespace {

// The identity of a picture is the picture object. A weak reference keeps the
// object's control block alive, so a later picture can never take over the identity
// of one that is gone; an empty reference is "no picture".
using Identity = std::weak_ptr<const QImage>;

bool SameIdentity(const Identity& id, const SharedPicture& image) {
    return !id.owner_before(image) && !image.owner_before(id);
}

QByteArray SaveToBytes(const QImage& image, const char* format, int quality) {
    QByteArray out;
    QBuffer buffer(&out);
    if (!buffer.open(QIODevice::WriteOnly)) return {};
    if (!image.save(&buffer, format, quality)) return {};
    return out;
}

} // namespace

bool HasTransparency(const SharedPicture& image) {
    if (!image || image->width() < 1 || image->height() < 1) return false;
    if (!image->hasAlphaChannel()) return false;
    if (image->format() == QImage::Format_ARGB32 || image->format() == QImage::Format_ARGB32_Premultiplied)
        return HasTransparency(*image);
    const QImage converted = image->convertToFormat(kPixelFormat);
    if (converted.isNull()) return true;  // cannot tell: keep it lossless
    return HasTransparency(converted);
}

QByteArray EncodeHistoryImage(const SharedPicture& image, int quality) {
    if (!image || image->width() < 1 || image->height() < 1) return {};
    if (HasTransparency(image)) return SaveToBytes(*image, "PNG", -1);
    // Every pixel is opaque here, so the premultiplied words are the colours.
    return SaveToBytes(*image, "JPG", quality);
}

SharedPicture DecodeHistoryImage(const QByteArray& data) {
    if (data.isEmpty()) return nullptr;
    // The states are pictures the program made itself, of any size it opened: Qt's
    // reader would refuse those over its default limit (128 MB) in a session that
    // never opened a file (a pasted picture), so the limit is raised first.
    RaiseReaderAllocationLimit();
    QBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly)) return nullptr;
    QImageReader reader(&buffer);
    QImage decoded;
    if (!reader.read(&decoded)) return nullptr;
    return MakeImage(std::move(decoded));
}

SharedPicture RasterCopyOfImage(const SharedPicture& image) {
    if (!image) return nullptr;
    // A new picture object over the same (immutable) pixels.
    return MakeImage(*image);
}

SharedPicture DecodeEraserMask(const QByteArray& data) { return DecodeHistoryImage(data); }

QByteArray EncodeEraserMask(const SharedPicture& mask) {
    if (!mask || mask->width() < 1 || mask->height() < 1) return {};
    return SaveToBytes(*mask, "PNG", -1);
}

// The encoding threads: started when work waits and no thread is free, up to a
// maximum; they end when the history goes, after finishing the work still queued.
// Plain threads and standard locks, so the hand-over of every job is visible to the
// race checkers.
class ImageHistory::Workers {
public:
    explicit Workers(int maxThreads) : max_(maxThreads) {}
    ~Workers() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        cv_.notify_all();
        for (std::thread& t : threads_) t.join();
    }
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    // Runs `task` on a worker thread; it must not throw.
    void Run(std::function<void()> task) {
        std::unique_lock<std::mutex> lock(mutex_);
        tasks_.push_back(std::move(task));
        // Threads already woken but not yet running still count as idle, so a new
        // thread is started whenever more work waits than idle threads can take.
        if (static_cast<int>(tasks_.size()) > idle_ && static_cast<int>(threads_.size()) < max_) {
            try {
                threads_.emplace_back([this] { Loop(); });
                return;
            } catch (const std::system_error&) {
                if (threads_.empty()) {
                    // No thread at all: do the work here rather than never.
                    std::function<void()> now = std::move(tasks_.back());
                    tasks_.pop_back();
                    lock.unlock();
                    now();
                    return;
                }
            }
        }
        lock.unlock();
        cv_.notify_one();
    }

private:
    void Loop() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            ++idle_;
            cv_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
            --idle_;
            if (tasks_.empty()) return;  // stopping, nothing left
            std::function<void()> task = std::move(tasks_.front());
            tasks_.pop_front();
            lock.unlock();
            task();
            task = nullptr;  // lets go of the pictures before waiting again
            lock.lock();
        }
    }

    const int max_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> tasks_;
    std::vector<std::thread> threads_;
    int idle_ = 0;
    bool stopping_ = false;
};

// All state lives here, shared with the encoding tasks and reached weakly by the
// queued commits, so neither outlives what it touches.
struct ImageHistory::Core {
    // The ring, guarded by ringMutex.
    mutable std::mutex ringMutex;
    std::array<HistorySnapshot, kCapacity> buffer;
    int saveIndex = -1;
    int cursor = -1;
    int count = 0;
    Identity lastSource;         // source of the last entry that stored one
    SharedPicture cachedSourceImg;
    int cachedSourceIndex = -1;  // slot the cached source was decoded from
    int32_t lastRestoredVectStamp = 0;
    SharedPicture lastRestoredEraserMask;
    bool lastStepFailed = false;  // the last Undo or Redo found a state it could not decode

    // Sequence numbers and finished jobs, guarded by readyMutex. Lock order: ringMutex
    // before readyMutex.
    mutable std::mutex readyMutex;
    std::condition_variable readyCond;
    int nextSeq = 0;
    int nextCommit = 0;
    std::map<int, SaveJob> ready;
    Identity pendingSource;      // source last handed to a job with the order to encode it

    // One commit pass at a time.
    std::mutex commitMutex;

    mutable std::mutex configMutex;
    ImageSavedEvent onImageSaved;
    HistoryEncoder encoder;
    VectStampSource vectStamp;

    int OldestIndex() const { return (saveIndex - (count - 1) + kCapacity) % kCapacity; }

    int PendingLocked() const { return nextSeq - nextCommit; }

    HistoryEncoder Encoder() const {
        std::lock_guard<std::mutex> lock(configMutex);
        if (encoder) return encoder;
        return EncodeHistoryImage;
    }

    void CommitReadySaves() {
        std::lock_guard<std::mutex> commitLock(commitMutex);
        for (;;) {
            SaveJob job;
            {
                std::lock_guard<std::mutex> lock(readyMutex);
                auto it = ready.find(nextCommit);
                if (it == ready.end()) return;
                job = std::move(it->second);
                ready.erase(it);
            }
            CommitSaveJob(std::move(job));
        }
    }

    // Commits one job (the one under nextCommit) and uses up its sequence number.
    void CommitSaveJob(SaveJob job) {
        std::optional<HistorySnapshot> entry = PrepareEntry(job);
        std::lock_guard<std::mutex> ringLock(ringMutex);
        if (entry) Insert(std::move(*entry), job.SourceImg);
        std::lock_guard<std::mutex> lock(readyMutex);
        ++nextCommit;
    }

    // Everything of a commit that needs no ring update; nothing when the state is not
    // stored.
    std::optional<HistorySnapshot> PrepareEntry(SaveJob& job) {
        const SharedPicture& display = job.DisplayImg;
        const SharedPicture& source = job.SourceImg;
        if (!display || display->width() < 1 || display->height() < 1) return std::nullopt;
        if (source && (source->width() < 1 || source->height() < 1)) return std::nullopt;

        bool newSource;
        {
            std::lock_guard<std::mutex> lock(ringMutex);
            newSource = !SameIdentity(lastSource, source) || count == 0;
        }
        const HistoryEncoder encode = Encoder();
        auto encodeNow = [&](const SharedPicture& image) {
            try {
                return encode(image, kJpegQuality);
            } catch (...) {
                return QByteArray();
            }
        };

        HistorySnapshot s;
        s.DisplayData = job.DisplayData.isEmpty() ? encodeNow(display) : job.DisplayData;
        if (s.DisplayData.isEmpty()) return std::nullopt;

        s.SnapshotType = SnapshotKind::stEffectChange;
        if (newSource && source) {
            s.SourceData = job.SourceData.isEmpty() ? encodeNow(source) : job.SourceData;
            if (!s.SourceData.isEmpty())
                s.SnapshotType = SnapshotKind::stSourceChange;
            else
                newSource = false;
        } else {
            newSource = false;
        }

        s.VectStamp = job.VectStamp;
        s.ContentRect = KeptRectFor(display);
        s.SourceIsDisplay = newSource && source == display;
        s.EraserData = job.EraserData;
        if (s.EraserData.isEmpty() && job.EraserMask) s.EraserData = EncodeEraserMask(job.EraserMask);
        s.Effect = job.Effect;
        s.Params = job.Params;
        return s;
    }

    // Under ringMutex.
    void Insert(HistorySnapshot entry, const SharedPicture& source) {
        if (count > 0 && cursor != saveIndex) {
            // States were undone: the ones after the cursor go.
            const int newCount = (cursor - OldestIndex() + kCapacity) % kCapacity + 1;
            for (int slot = (cursor + 1) % kCapacity;; slot = (slot + 1) % kCapacity) {
                buffer[slot] = HistorySnapshot();
                if (slot == saveIndex) break;
            }
            saveIndex = cursor;
            count = newCount;
            cachedSourceImg = nullptr;
            cachedSourceIndex = -1;
        }
        if (entry.SnapshotType == SnapshotKind::stSourceChange) lastSource = source;
        entry.Timestamp = QDateTime::currentDateTime();
        const int slot = (saveIndex + 1) % kCapacity;
        if (slot == cachedSourceIndex) {
            // The oldest entry is overwritten: its decoded source no longer belongs to it.
            cachedSourceImg = nullptr;
            cachedSourceIndex = -1;
        }
        const bool sourceEntry = entry.SnapshotType == SnapshotKind::stSourceChange && source;
        buffer[slot] = std::move(entry);
        saveIndex = cursor = slot;
        count = std::min(count + 1, kCapacity);
        // The entry's source is the live picture: restoring the entry gives that picture
        // back (not a decoded copy of it), so a step that keeps the source keeps it.
        if (sourceEntry) {
            cachedSourceImg = source;
            cachedSourceIndex = slot;
        }
    }
};

// Encoding has its own threads, so it neither waits for nor holds the threads of the
// effects; two at least, so one slow encoding never holds up the next.
ImageHistory::ImageHistory()
    : core_(std::make_shared<Core>()),
      workers_(std::make_unique<Workers>(std::clamp(QThread::idealThreadCount(), 2, 4))) {}

ImageHistory::~ImageHistory() {
    Flush();
    Clear();
    workers_.reset();  // waits for any encoding still running
}

void ImageHistory::Save(const SharedPicture& displayImg, const SharedPicture& sourceImg,
                         const SharedPicture& eraserMask) {
    if (!displayImg) return;
    if (IsMainThread()) core_->CommitReadySaves();

    int count;
    {
        std::lock_guard<std::mutex> lock(core_->ringMutex);
        count = core_->count;
    }
    int seq;
    bool needSource;
    {
        std::lock_guard<std::mutex> lock(core_->readyMutex);
        needSource = sourceImg && (!SameIdentity(core_->pendingSource, sourceImg) ||
                                   count + core_->PendingLocked() == 0);
        if (needSource) core_->pendingSource = sourceImg;
        seq = core_->nextSeq++;
    }

    const int effect = LastEffectNumber();
    const EffectParams params = LastEffectParams();
    // The stamp of the vector result the picture owns now: by the time the state is
    // committed the result may belong to another picture.
    VectStampSource stampOf;
    {
        std::lock_guard<std::mutex> lock(core_->configMutex);
        stampOf = core_->vectStamp;
    }
    const int32_t vectStamp = stampOf ? stampOf(displayImg) : 0;
    const HistoryEncoder encode = core_->Encoder();
    std::shared_ptr<Core> core = core_;
    workers_->Run([core, seq, needSource, display = displayImg, source = sourceImg,
                  mask = eraserMask, effect, params, encode, vectStamp] {
        SaveJob job;
        job.VectStamp = vectStamp;
        job.DisplayImg = display;
        job.SourceImg = source;
        job.EraserMask = mask;
        job.Effect = effect;
        job.Params = params;
        // A failed encoding leaves the data empty; the commit then tries once more.
        try {
            job.DisplayData = encode(display, kJpegQuality);
        } catch (...) {
        }
        try {
            if (mask) job.EraserData = EncodeEraserMask(mask);
            if (needSource) job.SourceData = encode(source, kJpegQuality);
        } catch (...) {
        }
        {
            std::lock_guard<std::mutex> lock(core->readyMutex);
            core->ready[seq] = std::move(job);
        }
        core->readyCond.notify_all();
        if (QCoreApplication* app = QCoreApplication::instance()) {
            std::weak_ptr<Core> weak = core;
            QMetaObject::invokeMethod(
                app,
                [weak] {
                    if (std::shared_ptr<Core> c = weak.lock()) c->CommitReadySaves();
                },
                Qt::QueuedConnection);
        }
    });

    ImageSavedEvent handler;
    {
        std::lock_guard<std::mutex> lock(core_->configMutex);
        handler = core_->onImageSaved;
    }
    if (handler) handler(displayImg, sourceImg, needSource);
}

int ImageHistory::PendingSaves() const {
    std::lock_guard<std::mutex> lock(core_->readyMutex);
    return core_->PendingLocked();
}

int ImageHistory::ReadySaves() const {
    std::lock_guard<std::mutex> lock(core_->readyMutex);
    return static_cast<int>(core_->ready.size());
}

void ImageHistory::Flush() {
    if (!IsMainThread()) return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kFlushTimeoutMs);
    for (;;) {
        core_->CommitReadySaves();
        std::unique_lock<std::mutex> lock(core_->readyMutex);
        if (core_->PendingLocked() == 0) return;
        const bool nextIsReady = core_->readyCond.wait_until(lock, deadline, [this] {
            return core_->ready.count(core_->nextCommit) > 0;
        });
        if (!nextIsReady) return;  // given up; the rest commits later in turn
    }
}

bool ImageHistory::Undo(SharedPicture& displayImg, SharedPicture& sourceImg) {
    return Restore(true, displayImg, sourceImg);
}

bool ImageHistory::Redo(SharedPicture& displayImg, SharedPicture& sourceImg) {
    return Restore(false, displayImg, sourceImg);
}

bool ImageHistory::Restore(bool undo, SharedPicture& displayImg, SharedPicture& sourceImg) {
    displayImg = nullptr;
    sourceImg = nullptr;
    Flush();
    Core& c = *core_;
    std::lock_guard<std::mutex> ringLock(c.ringMutex);
    c.lastStepFailed = false;
    if (c.count < 2) return false;

    // Everything is decoded before anything changes: a state that cannot be decoded
    // leaves the cursor, the cache and the restored details as they were.
    const int oldest = c.OldestIndex();
    int cursor = c.cursor;
    if (undo) {
        if (cursor != oldest) cursor = (cursor + kCapacity - 1) % kCapacity;
    } else {
        if (cursor != c.saveIndex) cursor = (cursor + 1) % kCapacity;
    }
    const HistorySnapshot& entry = c.buffer[cursor];

    SharedPicture display = DecodeHistoryImage(entry.DisplayData);
    if (!display) {
        c.lastStepFailed = true;
        return false;
    }

    // The source in force: the newest source entry from the cursor back to the oldest.
    int found = -1;
    for (int back = 0, span = (cursor - oldest + kCapacity) % kCapacity; back <= span; ++back) {
        const int slot = (cursor - back + kCapacity) % kCapacity;
        if (c.buffer[slot].SnapshotType == SnapshotKind::stSourceChange) {
            found = slot;
            break;
        }
    }
    SharedPicture source;
    SharedPicture cachedImg = c.cachedSourceImg;
    int cachedIndex = c.cachedSourceIndex;
    if (found < 0) {
        source = RasterCopyOfImage(display);
        cachedImg = source;
        cachedIndex = -1;
    } else if (found == cachedIndex && cachedImg) {
        source = cachedImg;
    } else {
        source = DecodeHistoryImage(c.buffer[found].SourceData);
        if (!source) {
            c.lastStepFailed = true;
            return false;
        }
        cachedImg = source;
        cachedIndex = found;
    }
    if (found == cursor && entry.SourceIsDisplay) {
        // One picture for both: the live one when the entry still holds it.
        if (found == cachedIndex && cachedImg) display = cachedImg;
        source = display;
        cachedImg = display;
        cachedIndex = cursor;
    }

    c.cursor = cursor;
    c.cachedSourceImg = cachedImg;
    c.cachedSourceIndex = cachedIndex;
    c.lastRestoredVectStamp = entry.VectStamp;
    SetLastEffect(entry.Effect, entry.Params[0], entry.Params[1], entry.Params[2],
                  entry.Params[3], entry.Params[4]);
    c.lastRestoredEraserMask = DecodeEraserMask(entry.EraserData);
    if (!entry.ContentRect.isEmpty() && entry.ContentRect != QRect(0, 0, display->width(), display->height()))
        KeepPicture(display, entry.ContentRect);
    displayImg = display;
    sourceImg = source;

    // The restored source is now the window's source. When it was read from a stored
    // entry, saving it again stores nothing new; any other source is stored. A copy
    // of the result (the source entry is gone) is stored when it is saved as source,
    // because no entry holds it.
    Identity inForce;
    if (found >= 0) inForce = sourceImg;
    c.lastSource = inForce;
    std::lock_guard<std::mutex> lock(c.readyMutex);
    c.pendingSource = inForce;
    return true;
}

bool ImageHistory::LastStepFailed() const {
    std::lock_guard<std::mutex> lock(core_->ringMutex);
    return core_->lastStepFailed;
}

bool ImageHistory::CanUndo() const {
    const Core& c = *core_;
    std::lock_guard<std::mutex> ringLock(c.ringMutex);
    int pending;
    {
        std::lock_guard<std::mutex> lock(c.readyMutex);
        pending = c.PendingLocked();
    }
    if (pending > 0) return c.count + pending > 1;
    return c.count >= 2 && c.cursor != c.OldestIndex();
}

bool ImageHistory::CanRedo() const {
    const Core& c = *core_;
    std::lock_guard<std::mutex> ringLock(c.ringMutex);
    int pending;
    {
        std::lock_guard<std::mutex> lock(c.readyMutex);
        pending = c.PendingLocked();
    }
    return pending == 0 && c.count >= 2 && c.cursor != c.saveIndex;
}

int64_t ImageHistory::MemoryUsedBytes() const {
    std::lock_guard<std::mutex> lock(core_->ringMutex);
    int64_t total = 0;
    for (const HistorySnapshot& s : core_->buffer)
        total += s.DisplayData.size() + s.SourceData.size() + s.EraserData.size();
    return total;
}

void ImageHistory::Clear() {
    Flush();
    Core& c = *core_;
    std::lock_guard<std::mutex> lock(c.ringMutex);
    for (HistorySnapshot& s : c.buffer) s = HistorySnapshot();
    c.lastRestoredEraserMask = nullptr;
    c.saveIndex = c.cursor = -1;
    c.count = 0;
    c.lastSource.reset();
    c.cachedSourceImg = nullptr;
    c.cachedSourceIndex = -1;
}

int ImageHistory::Count() const {
    std::lock_guard<std::mutex> lock(core_->ringMutex);
    return core_->count;
}

SharedPicture ImageHistory::LastRestoredEraserMask() const {
    std::lock_guard<std::mutex> lock(core_->ringMutex);
    return core_->lastRestoredEraserMask;
}

int32_t ImageHistory::LastRestoredVectStamp() const {
    std::lock_guard<std::mutex> lock(core_->ringMutex);
    return core_->lastRestoredVectStamp;
}

std::vector<HistorySnapshot> ImageHistory::Entries() const {
    const Core& c = *core_;
    std::lock_guard<std::mutex> lock(c.ringMutex);
    std::vector<HistorySnapshot> out;
    if (c.count == 0) return out;
    out.reserve(c.count);
    for (int i = 0, slot = c.OldestIndex(); i < c.count; ++i, slot = (slot + 1) % kCapacity)
        out.push_back(c.buffer[slot]);
    return out;
}

ImageSavedEvent ImageHistory::OnImageSaved() const {
    std::lock_guard<std::mutex> lock(core_->configMutex);
    return core_->onImageSaved;
}

void ImageHistory::SetOnImageSaved(ImageSavedEvent handler) {
    std::lock_guard<std::mutex> lock(core_->configMutex);
    core_->onImageSaved = std::move(handler);
}

void ImageHistory::SetEncoder(HistoryEncoder encoder) {
    std::lock_guard<std::mutex> lock(core_->configMutex);
    core_->encoder = std::move(encoder);
}

void ImageHistory::SetVectStampSource(VectStampSource source) {
    std::lock_guard<std::mutex> lock(core_->configMutex);
    core_->vectStamp = std::move(source);
}

} // namespace tq
