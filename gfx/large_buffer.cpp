#include "gfx/large_buffer.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define TM_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TM_ASAN 1
#endif
#endif
#ifdef TM_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace tq {

namespace {

constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kPage = 4096;

// Every block is preceded by this record, just below the address handed out.
struct BlockHead {
    uint64_t kind;    // kHeapBlock or kMappedBlock
    uint64_t length;  // mapped blocks: the length of the mapping, which starts a page below the block
};
constexpr uint64_t kHeapBlock = 0x48454150424c4b31ull;    // "HEAPBLK1"
constexpr uint64_t kMappedBlock = 0x4d4150504544424bull;  // "MAPPEDBK"
static_assert(sizeof(BlockHead) <= kLargeBufferAlign);

BlockHead* HeadOf(void* p) { return static_cast<BlockHead*>(p) - 1; }

// Own mappings bypass the address checker's allocator, so in checked builds the
// record page and the rounding slack are marked unaddressable and a page that
// cannot be touched follows the block: a read or write past either end is caught.
#ifdef TM_ASAN
constexpr size_t kGuardPage = kPage;
void MarkMapping(uintptr_t mapStart, uintptr_t block, size_t bytes, size_t body) {
    ASAN_POISON_MEMORY_REGION(reinterpret_cast<void*>(mapStart), block - mapStart);
    ASAN_POISON_MEMORY_REGION(reinterpret_cast<void*>(block + bytes), body - bytes);
    mprotect(reinterpret_cast<void*>(block + body), kGuardPage, PROT_NONE);
}
void UnmarkMapping(void* mapStart, size_t length) { ASAN_UNPOISON_MEMORY_REGION(mapStart, length); }
#else
constexpr size_t kGuardPage = 0;
void MarkMapping(uintptr_t, uintptr_t, size_t, size_t) {}
void UnmarkMapping(void*, size_t) {}
#endif

void* AllocateHeap(size_t bytes, bool zeroed) {
    // The record takes the first aligned slot; the size is rounded to the alignment.
    const size_t body = (bytes + kLargeBufferAlign - 1) / kLargeBufferAlign * kLargeBufferAlign;
    void* raw = std::aligned_alloc(kLargeBufferAlign, body + kLargeBufferAlign);
    if (!raw) return nullptr;
    void* p = static_cast<char*>(raw) + kLargeBufferAlign;
    *HeadOf(p) = BlockHead{kHeapBlock, 0};
    if (zeroed) std::memset(p, 0, bytes);
    return p;
}

size_t MappedBody(size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }

// A mapping of one page for the record plus the block, the block starting on a 2 MB
// boundary so that the kernel can back it with huge pages from its first byte.
void* AllocateMapped(size_t bytes) {
    // Whole huge pages, so that the end of the block is one too rather than a run
    // of small pages each faulted in on its own.
    const size_t body = MappedBody(bytes);
    const size_t span = body + kGuardPage + kPage + kHugePage;  // room to slide the block to a boundary
    void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t block = (start + kPage + kHugePage - 1) / kHugePage * kHugePage;
    const uintptr_t mapStart = block - kPage, mapEnd = block + body + kGuardPage;
    if (mapStart > start) munmap(raw, mapStart - start);
    if (start + span > mapEnd) munmap(reinterpret_cast<void*>(mapEnd), start + span - mapEnd);
#ifdef MADV_HUGEPAGE
    madvise(reinterpret_cast<void*>(block), body, MADV_HUGEPAGE);
#endif
    void* p = reinterpret_cast<void*>(block);
    *HeadOf(p) = BlockHead{kMappedBlock, mapEnd - mapStart};
    MarkMapping(mapStart, block, bytes, body);
    return p;
}

// Freed mapped blocks kept for a request of the same body size, oldest first. A
// fixed table: freeing must not allocate.
class KeptBlocks {
public:
    void SetBudget(size_t budget) noexcept {
        Table gone;
        {
            const std::lock_guard lock(mutex_);
#ifdef TM_ASAN
            budget = 0;
#endif
            budget_ = budget;
            TrimLocked(budget_, gone);
        }
        gone.Unmap();
    }

    size_t Bytes() noexcept {
        const std::lock_guard lock(mutex_);
        return bytes_;
    }

    // A kept block of exactly `body` bytes (the newest such), or nullptr. When none
    // fits and the request is too big to be kept, every kept block goes back first.
    void* Take(size_t body) noexcept {
        Table gone;
        void* found = nullptr;
        {
            const std::lock_guard lock(mutex_);
            if (kept_.count == 0) return nullptr;
            for (size_t i = kept_.count; i-- > 0;) {
                if (kept_.blocks[i].body != body) continue;
                found = kept_.blocks[i].block;
                bytes_ -= body;
                kept_.Erase(i);
                break;
            }
            if (!found && body > budget_ / kKeptShare) TrimLocked(0, gone);
        }
        gone.Unmap();
        return found;
    }

    // Keeps a freed block when the budget allows; false when it must be unmapped.
    bool Keep(void* block, size_t body) noexcept {
        Table gone;
        {
            const std::lock_guard lock(mutex_);
            if (body > budget_ / kKeptShare) return false;
            if (kept_.count == kMaxKept) {
                bytes_ -= kept_.blocks[0].body;
                gone.Push(kept_.blocks[0]);
                kept_.Erase(0);
            }
            kept_.Push(Block{block, body});
            bytes_ += body;
            TrimLocked(budget_, gone);
        }
        gone.Unmap();
        return true;
    }

private:
    static constexpr size_t kMaxKept = 64;
    static constexpr size_t kKeptShare = 4;  // the biggest block kept: a quarter of the budget
    struct Block {
        void* block;
        size_t body;
    };
    struct Table {
        Block blocks[kMaxKept + 1];
        size_t count = 0;
        void Push(Block b) { blocks[count++] = b; }
        void Erase(size_t i) {
            for (size_t j = i + 1; j < count; ++j) blocks[j - 1] = blocks[j];
            --count;
        }
        void Unmap() const {
            for (size_t i = 0; i < count; ++i) {
                const BlockHead head = *HeadOf(blocks[i].block);
                munmap(static_cast<char*>(blocks[i].block) - kPage, head.length);
            }
        }
    };

    void TrimLocked(size_t limit, Table& gone) {
        while (kept_.count > 0 && bytes_ > limit) {
            bytes_ -= kept_.blocks[0].body;
            gone.Push(kept_.blocks[0]);
            kept_.Erase(0);
        }
    }

    std::mutex mutex_;
    Table kept_;
    size_t bytes_ = 0;
    size_t budget_ = 0;
};

std::atomic<int> g_reusedFill{-1};

KeptBlocks& KeptStore() {
    static KeptBlocks* kept = new KeptBlocks();  // outlives every static that frees a block
    return *kept;
}

void* Allocate(size_t bytes, bool zeroed) {
    if (bytes > (size_t(1) << 48)) return nullptr;  // beyond any address space
    if (bytes < kLargeBlockBytes) return AllocateHeap(bytes, zeroed);
    if (void* reused = KeptStore().Take(MappedBody(bytes))) {
        const int fill = g_reusedFill.load(std::memory_order_relaxed);
        if (zeroed || fill >= 0) std::memset(reused, zeroed ? 0 : fill, bytes);
        return reused;
    }
    return AllocateMapped(bytes);  // fresh mappings read as zero
}

} // namespace

void* AllocateLarge(size_t bytes) { return Allocate(bytes, false); }

void* AllocateLargeZeroed(size_t bytes) { return Allocate(bytes, true); }

void* AllocateLargeOrThrow(size_t bytes) {
    void* p = Allocate(bytes, false);
    if (!p) throw std::bad_alloc();
    return p;
}

void SetLargeBlockReuse(size_t budgetBytes) noexcept { KeptStore().SetBudget(budgetBytes); }

size_t KeptLargeBlockBytes() noexcept { return KeptStore().Bytes(); }

void FillReusedLargeBlocksForTesting(int byte) noexcept { g_reusedFill = byte < 0 ? -1 : (byte & 0xFF); }

void FreeLarge(void* p) noexcept {
    if (!p) return;
    UnmarkMapping(HeadOf(p), sizeof(BlockHead));
    const BlockHead head = *HeadOf(p);
    if (head.kind == kMappedBlock) {
        if (KeptStore().Keep(p, head.length - kPage - kGuardPage)) return;
        // The checker's marks go with the mapping: a later mapping at this address starts clean.
        UnmarkMapping(static_cast<char*>(p) - kPage, head.length - kGuardPage);
        munmap(static_cast<char*>(p) - kPage, head.length);
    } else {
        std::free(static_cast<char*>(p) - kLargeBufferAlign);
    }
}

} // namespace tq
