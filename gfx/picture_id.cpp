// Picture ids: a registry of the pictures asked about, weakly held, so that a dead
// picture's address can be told apart from a new picture at the same address.
#include "gfx/picture_id.h"

#include <mutex>
#include <unordered_map>

namespace tq {

namespace {

struct Entry {
    std::weak_ptr<const QImage> picture;
    uint64_t id;
};

std::mutex gMutex;
std::unordered_map<const QImage*, Entry> gIds;
uint64_t gNext = 0;

} // namespace

uint64_t PictureId(const SharedPicture& picture) {
    if (!picture) return 0;
    std::lock_guard<std::mutex> lock(gMutex);
    // A live entry is the same picture only when the weak handle still shares its
    // owner; an expired one belonged to a picture that is gone.
    auto it = gIds.find(picture.get());
    if (it != gIds.end()) {
        const SharedPicture held = it->second.picture.lock();
        if (held && !held.owner_before(picture) && !picture.owner_before(held)) return it->second.id;
    }
    // Forget the pictures that are gone before the registry grows.
    if (gIds.size() >= 64)
        for (auto i = gIds.begin(); i != gIds.end();)
            i = i->second.picture.expired() ? gIds.erase(i) : std::next(i);
    const uint64_t id = ++gNext;
    gIds[picture.get()] = {picture, id};
    return id;
}

} // namespace tq
