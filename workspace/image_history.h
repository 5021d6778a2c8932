#pragma once
// The undo history: the last 100 states of the picture, each held compressed (JPEG
// for fully opaque states, PNG for any state with a non-opaque pixel), so the user
// can step back and forward through them.
//
// Save() is called on the main thread with the new result and source pictures. The
// states are encoded on background threads and enter the ring strictly in the order
// of the Save() calls: a finished job waits in the ready table until every earlier
// one has been committed. Commits run on the main thread: from a queued call posted
// by the encoding thread, from Flush() (which waits for the encoders itself, without
// running the event loop), and at the start of the next Save(), Undo() or Redo().
// The source picture is encoded only when its identity (the picture object) changed.
#include "engine/effect_host.h"
#include "gfx/image.h"

#include <QByteArray>
#include <QDateTime>
#include <QRect>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace tq {

enum class SnapshotKind {
    stEffectChange = 0,  // the entry stores no source picture
    stSourceChange = 1,  // the entry stores the source picture in force from it on
};

// One ring entry.
struct HistorySnapshot {
    QByteArray DisplayData;  // the result picture, encoded (JPEG or PNG)
    QByteArray SourceData;   // the source picture, encoded; empty for stEffectChange
    SnapshotKind SnapshotType = SnapshotKind::stEffectChange;
    QDateTime Timestamp;     // wall-clock time of the commit
    int32_t VectStamp = 0;   // stamp of the vector result of this result picture, 0 when none
    QRect ContentRect;       // where the picture lies inside the result picture
    QByteArray EraserData;   // the smart eraser's mask, PNG; empty when none
    int32_t Effect = -1;     // last effect run when the state was saved (-1 none)
    EffectParams Params{};
    bool SourceIsDisplay = false;  // the source given to Save was the result picture itself
};

// One save on its way to the ring.
struct SaveJob {
    SharedPicture DisplayImg;
    SharedPicture SourceImg;
    SharedPicture EraserMask;
    QByteArray DisplayData;  // filled by the encoding thread; may be empty
    QByteArray SourceData;
    QByteArray EraserData;
    int32_t Effect = -1;
    EffectParams Params{};
    int32_t VectStamp = 0;  // taken when Save was called
};

// Fired by Save on the caller's thread, before any encoding is done.
using ImageSavedEvent =
    std::function<void(const SharedPicture& displayImg, const SharedPicture& sourceImg, bool isSourceChange)>;

// Picture and quality to bytes; used for result and source pictures.
using HistoryEncoder = std::function<QByteArray(const SharedPicture& image, int quality)>;

// The vector-result stamp that belongs to a result picture, 0 when none.
using VectStampSource = std::function<int32_t(const SharedPicture& image)>;

class ImageHistory {
public:
    static constexpr int kCapacity = 100;
    static constexpr int kJpegQuality = 92;
    // Flush gives up after this long; the saves still pending commit later in turn.
    static constexpr int kFlushTimeoutMs = 30000;

    ImageHistory();
    // Flush, Clear, then waits for any encoder still running.
    ~ImageHistory();
    ImageHistory(const ImageHistory&) = delete;
    ImageHistory& operator=(const ImageHistory&) = delete;

    // Records a new state. Main thread. Nothing happens for a nil result picture.
    void Save(const SharedPicture& displayImg, const SharedPicture& sourceImg,
              const SharedPicture& eraserMask = nullptr);
    // Saves handed out but not yet committed to the ring.
    int PendingSaves() const;
    // Finished encodings waiting for an earlier save to be committed first.
    int ReadySaves() const;
    // Main thread: waits (at most kFlushTimeoutMs) for the pending saves and commits
    // them. Returns at once on any other thread.
    void Flush();

    // Restore the previous / next state into fresh pictures; true when a result
    // picture was restored. A state whose result or source cannot be decoded restores
    // nothing and leaves the cursor where it was (LastStepFailed tells). Main thread.
    bool Undo(SharedPicture& displayImg, SharedPicture& sourceImg);
    bool Redo(SharedPicture& displayImg, SharedPicture& sourceImg);
    // True when the last Undo or Redo failed on a state it could not decode (false
    // when there was simply nothing to step to).
    bool LastStepFailed() const;
    bool CanUndo() const;
    bool CanRedo() const;

    // Bytes held by the encoded states.
    int64_t MemoryUsedBytes() const;
    // Empties the ring (the window's full reset). Sequence numbers go on.
    void Clear();

    int Count() const;
    SharedPicture LastRestoredEraserMask() const;
    int32_t LastRestoredVectStamp() const;
    // The entries held, oldest first (copies; the byte arrays are shared).
    std::vector<HistorySnapshot> Entries() const;

    ImageSavedEvent OnImageSaved() const;
    void SetOnImageSaved(ImageSavedEvent handler);
    // Replaces the encoder of result and source pictures (EncodeHistoryImage when
    // unset). Set before the first Save.
    void SetEncoder(HistoryEncoder encoder);
    // Where the stamp of the vector result comes from (none: every stamp is 0).
    void SetVectStampSource(VectStampSource source);

private:
    struct Core;
    class Workers;
    bool Restore(bool undo, SharedPicture& displayImg, SharedPicture& sourceImg);

    std::shared_ptr<Core> core_;
    std::unique_ptr<Workers> workers_;
};

// True when the picture has a pixel whose alpha is not 255 (false for nil or empty).
bool HasTransparency(const SharedPicture& image);
// Empty for nil or empty pictures; PNG when HasTransparency, else JPEG at `quality`.
QByteArray EncodeHistoryImage(const SharedPicture& image, int quality);
// A fresh premultiplied picture of the decoded data; nil for empty or undecodable data.
SharedPicture DecodeHistoryImage(const QByteArray& data);
// A fresh premultiplied copy of the picture (nil for nil).
SharedPicture RasterCopyOfImage(const SharedPicture& image);
// The mask as decoded (nil for empty or undecodable data).
SharedPicture DecodeEraserMask(const QByteArray& data);
// The eraser mask as PNG (empty for nil).
QByteArray EncodeEraserMask(const SharedPicture& mask);

} // namespace tq
