/*
 * Works out which picture an effect's strokes are multiplied onto, and remembers where framed
 * pictures lie inside their images. KeptPictureFor picks the brush base set on the calling thread,
 * else the host's current picture, cropped in a preview; MultiplyKeptPicture then lays the
 * effect's output over it. The brush base is per thread, while the area registry is shared by all
 * threads under one mutex.
 */
#include "engine/kept_pictures.h"

#include "engine/effect_context.h"
#include "engine/effect_host.h"
#include "engine/picture_copy.h"
#include "gfx/main_thread.h"

#include <QPainter>

#include <algorithm>
#include <list>
#include <new>
#include <mutex>

namespace tq {

namespace {
thread_local SharedPicture t_brushBase;
thread_local QPoint t_brushOffset;

struct AreaEntry {
    // Only compared, never dereferenced, so it may outlive the picture.
    const QImage* key;             // identity of the picture
    std::weak_ptr<const QImage> picture;
    QRect rect;
};
std::mutex g_areaMutex;
std::list<AreaEntry> g_areas;  // oldest first
constexpr size_t kMaxAreas = 64;

// The caller must hold g_areaMutex. The expiry test matters because a new picture can be allocated
// at a dead one's address and would otherwise inherit its rectangle.
std::list<AreaEntry>::iterator FindArea(const QImage* key) {
    return std::find_if(g_areas.begin(), g_areas.end(), [&](const AreaEntry& e) {
        return e.key == key && !e.picture.expired();
    });
}
} // namespace

bool EffectKeepsPicture(int n) { return n == 100 || n == 101 || n == 102 || n == 200 || n == 201; }

bool PreviewKeepsPicture(bool preview) {
    if (!preview) return false;
    return HostGet(false, [](IEffectHost& h) { return !h.EraseBackground() && h.CurrentImage() != nullptr; });
}

namespace {
// The part of `cur` under `rect` (a preview crop), nil when they do not overlap.
SharedPicture PartUnder(const SharedPicture& cur, const QRect& rect) {
    // Clipping can make the part smaller than asked: x 90 to 109 over a picture 100 wide leaves 10
    // columns.
    const QRect r = rect.intersected(cur->rect());
    if (r.isEmpty()) return nullptr;
    SharedPicture part = MakeImage(CopyPicture(*cur, r));
    if (!part) throw std::bad_alloc();
    return part;
}
} // namespace

SharedPicture CurrentPictureFor(bool preview, const QRect& rect) {
    SharedPicture cur = HostGet(SharedPicture(), [](IEffectHost& h) { return h.CurrentImage(); });
    if (!preview || !cur) return cur;
    return PartUnder(cur, rect);
}

SharedPicture KeptPictureFor(int effectNumber, bool preview) {
    if (!EffectKeepsPicture(effectNumber)) return nullptr;
    const QRect pr = CurrentPreviewRect();
    // Read before Synchronize: the lambda runs on the main thread, whose own thread-local base
    // would be seen there instead.
    const SharedPicture base = t_brushBase;
    SharedPicture kept;
    Synchronize([&] {
        bool hosted = false, erase = true;
        SharedPicture cur;
        HostDo([&](IEffectHost& h) {
            hosted = true;
            erase = h.EraseBackground();
            cur = h.CurrentImage();
        });
        if (!hosted || erase) return;
        if (preview && !cur) return;  // PreviewKeepsPicture is false
        // The brush base wins over the current picture and is returned whole, even in a preview.
        if (base) kept = base;
        else if (cur) kept = preview ? PartUnder(cur, pr) : cur;
    });
    return kept;
}

void MultiplyKeptPicture(const SharedPicture& kept, QImage& dest) {
    if (!kept || dest.isNull()) return;
    // Without the copy the effect's output would be lost: fail instead (dest unchanged).
    const QImage output = CopyPicture(dest);
    // White is neutral under multiply, so where the kept picture does not reach, opaque output
    // stays as it was. Over a kept grey of 200, an output of 128 gives about 100.
    dest.fill(0xFFFFFFFFu);
    QPainter p(&dest);
    p.drawImage(0, 0, *kept);
    p.setCompositionMode(QPainter::CompositionMode_Multiply);
    p.drawImage(0, 0, output);
}

SharedPicture BrushBasePicture() { return t_brushBase; }
QPoint BrushBaseOffset() { return t_brushOffset; }
void SetBrushBasePicture(const SharedPicture& picture, QPoint offset) {
    t_brushBase = picture;
    t_brushOffset = offset;
}

void KeepPicture(const SharedPicture& image, const QRect& rect) {
    if (!image) return;
    std::lock_guard<std::mutex> lock(g_areaMutex);
    // Entries whose picture is gone can never be looked up again: drop them.
    g_areas.remove_if([](const AreaEntry& e) { return e.picture.expired(); });
    auto it = FindArea(image.get());
    if (it != g_areas.end()) {
        // A repeated picture gets its new rectangle but keeps its place in the eviction order.
        it->rect = rect;
        return;
    }
    g_areas.push_back({image.get(), image, rect});
    while (g_areas.size() > kMaxAreas) g_areas.pop_front();
}

QRect KeptRectFor(const SharedPicture& image) {
    if (!image) return QRect(0, 0, 0, 0);
    std::lock_guard<std::mutex> lock(g_areaMutex);
    auto it = FindArea(image.get());
    if (it == g_areas.end()) return image->rect();
    // Splicing leaves the iterator valid and moves the entry away from the front, where
    // KeepPicture evicts once a 65th is added.
    g_areas.splice(g_areas.end(), g_areas, it);  // most recent
    return g_areas.back().rect;
}

void ClearPictureAreas() {
    std::lock_guard<std::mutex> lock(g_areaMutex);
    g_areas.clear();
}

} // namespace tq
