#include "gfx/large_buffer.h"
#include "fixture_mappings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

using namespace tq;

namespace {

constexpr size_t kTwoMB = size_t(2) << 20;

uintptr_t Address(const void* p) { return reinterpret_cast<uintptr_t>(p); }

bool AllZero(const void* p, size_t bytes) {
    const unsigned char* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < bytes; ++i)
        if (b[i] != 0) return false;
    return true;
}

} // namespace

TEST(LargeBuffer, BlocksAreAlignedWritableAndLargeOnesStartOnA2MBBoundary) {
    const size_t sizes[] = {0, 1, 100, 4096, kLargeBlockBytes - 1, kLargeBlockBytes, 3 * kLargeBlockBytes + 5};
    for (size_t bytes : sizes) {
        SCOPED_TRACE(bytes);
        void* p = AllocateLarge(bytes);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(Address(p) % kLargeBufferAlign, 0u);
        if (bytes >= kLargeBlockBytes) {
            EXPECT_EQ(Address(p) % kTwoMB, 0u);
        }
        if (bytes > 0) {
            std::memset(p, 0xA5, bytes);  // every byte belongs to the block
            EXPECT_EQ(static_cast<unsigned char*>(p)[bytes - 1], 0xA5);
        }
        FreeLarge(p);
    }
    FreeLarge(nullptr);  // ignored
}

TEST(LargeBuffer, OnlyLargeBlocksAreAdvisedAsHugePages) {
    void* large = AllocateLarge(kLargeBlockBytes);
    void* small = AllocateLarge(kLargeBlockBytes / 2);
    ASSERT_NE(large, nullptr);
    ASSERT_NE(small, nullptr);
    static_cast<char*>(small)[0] = 1;
    if (MappingFlags(large).empty()) {
        FreeLarge(large);
        FreeLarge(small);
        GTEST_SKIP() << "no /proc/self/smaps";
    }
    EXPECT_TRUE(HugePageAdvised(large)) << MappingFlags(large);
    EXPECT_TRUE(HugePageAdvised(static_cast<char*>(large) + kLargeBlockBytes - 1));
    EXPECT_FALSE(HugePageAdvised(small)) << MappingFlags(small);
    FreeLarge(large);
    FreeLarge(small);
}

TEST(LargeBuffer, FreeingALargeBlockGivesItsMemoryBack) {
    char* p = static_cast<char*>(AllocateLarge(kLargeBlockBytes + 12345));
    ASSERT_NE(p, nullptr);
    p[0] = p[kLargeBlockBytes + 12344] = 1;
    EXPECT_TRUE(PageIsMapped(p));
    FreeLarge(p);
    EXPECT_FALSE(PageIsMapped(p));
    EXPECT_FALSE(PageIsMapped(p + kLargeBlockBytes));
}

TEST(LargeBuffer, ZeroedBlocksReadAsZeroEvenOverReusedMemory) {
    for (size_t bytes : {size_t(1000), size_t(100000), kLargeBlockBytes + 7}) {
        SCOPED_TRACE(bytes);
        void* dirty = AllocateLarge(bytes);
        ASSERT_NE(dirty, nullptr);
        std::memset(dirty, 0xFF, bytes);
        FreeLarge(dirty);  // the heap may hand the same bytes out again
        void* p = AllocateLargeZeroed(bytes);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(AllZero(p, bytes));
        FreeLarge(p);
    }
}

TEST(LargeBuffer, MemoryThatCannotBeHadGivesNullOrTheOutOfMemoryException) {
    // Beyond the address space, beyond the guard, and counts whose byte size overflows.
    for (size_t bytes : {size_t(1) << 47, size_t(1) << 50, size_t(-1), size_t(-1) - 4096}) {
        SCOPED_TRACE(bytes);
        EXPECT_EQ(AllocateLarge(bytes), nullptr);
        EXPECT_EQ(AllocateLargeZeroed(bytes), nullptr);
        EXPECT_THROW(AllocateLargeOrThrow(bytes), std::bad_alloc);
    }
    EXPECT_FALSE(MakeLargeArray<uint64_t>(size_t(-1) / 4));
    using Vec = std::vector<uint32_t, LargeAllocator<uint32_t>>;
    EXPECT_THROW(Vec(size_t(1) << 45), std::bad_alloc);
    // The allocator still works afterwards.
    LargeArray<int> fine = MakeLargeArray<int>(10);
    ASSERT_TRUE(fine);
    fine[9] = 3;
    EXPECT_EQ(fine[9], 3);
}

TEST(LargeBuffer, VectorsOverTheAllocatorKeepTheirValues) {
    std::vector<int32_t, LargeAllocator<int32_t>> v(kLargeBlockBytes / 4 + 3, 7);
    EXPECT_EQ(Address(v.data()) % kTwoMB, 0u);
    EXPECT_EQ(v.front(), 7);
    EXPECT_EQ(v.back(), 7);
    v.push_back(9);  // grows into a new block, keeping the entries
    EXPECT_EQ(v[v.size() - 2], 7);
    EXPECT_EQ(v.back(), 9);
    std::vector<int32_t, LargeAllocator<int32_t>> copy = v;
    EXPECT_EQ(copy, v);
}

#if defined(__SANITIZE_ADDRESS__)
// Large blocks are mappings of their own, outside the address checker's allocator;
// the checked build still catches a step past either end of one.
TEST(LargeBufferDeathTest, CheckedBuildsCatchAStepPastEitherEndOfALargeBlock) {
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    const size_t bytes = kLargeBlockBytes + 13;
    EXPECT_DEATH(
        {
            volatile char* p = static_cast<char*>(AllocateLarge(bytes));
            p[bytes] = 1;
        },
        "");
    EXPECT_DEATH(
        {
            volatile char* p = static_cast<char*>(AllocateLarge(bytes));
            p[-1] = 1;
        },
        "");
    // Freed, then a longer block mapped (usually at the same place): the old block's
    // slack and guard page leave no stale marks behind.
    for (int k = 0; k < 4; ++k) {
        char* p = static_cast<char*>(AllocateLarge(bytes));
        ASSERT_NE(p, nullptr);
        FreeLarge(p);
        const size_t longer = bytes + 3 * 4096;
        char* q = static_cast<char*>(AllocateLarge(longer));
        ASSERT_NE(q, nullptr);
        std::memset(q, 1, longer);
        FreeLarge(q);
    }
}
#endif

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressChecked = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressChecked = true;
#else
constexpr bool kAddressChecked = false;
#endif
#else
constexpr bool kAddressChecked = false;
#endif

// Sets a reuse budget for one test and gives everything back afterwards.
struct ReuseBudget {
    explicit ReuseBudget(size_t bytes) { SetLargeBlockReuse(bytes); }
    ~ReuseBudget() { SetLargeBlockReuse(0); }
};

constexpr size_t kMB = size_t(1) << 20;

} // namespace

TEST(LargeBlockReuse, AFreedBlockIsHandedOutAgainOnlyForTheSameSizeAndClearedWhenAskedTo) {
    if (kAddressChecked) GTEST_SKIP() << "reuse is off in address-checked builds";
    const ReuseBudget budget(32 * kMB);  // blocks of up to 8 MB are kept
    char* first = static_cast<char*>(AllocateLarge(3 * kMB));
    ASSERT_NE(first, nullptr);
    std::memset(first, 0xFF, 3 * kMB);
    FreeLarge(first);
    EXPECT_EQ(KeptLargeBlockBytes(), 4 * kMB);  // whole huge pages
    EXPECT_TRUE(PageIsMapped(first));

    // Another size class maps afresh and leaves the kept block alone.
    char* other = static_cast<char*>(AllocateLarge(5 * kMB));
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, first);
    EXPECT_EQ(KeptLargeBlockBytes(), 4 * kMB);

    // The same size class (3.5 MB also takes two huge pages) gets the kept block.
    char* again = static_cast<char*>(AllocateLarge(3 * kMB + kMB / 2));
    EXPECT_EQ(again, first);
    EXPECT_EQ(KeptLargeBlockBytes(), 0u);
    std::memset(again, 0x5A, 3 * kMB + kMB / 2);  // the whole request is usable
    FreeLarge(again);

    char* zeroed = static_cast<char*>(AllocateLargeZeroed(3 * kMB));
    EXPECT_EQ(zeroed, first);
    EXPECT_TRUE(AllZero(zeroed, 3 * kMB));
    FreeLarge(zeroed);

    // Tests may have a reused block refilled, so that reading unwritten memory shows.
    FillReusedLargeBlocksForTesting(0x3C);
    unsigned char* filled = static_cast<unsigned char*>(AllocateLarge(3 * kMB));
    FillReusedLargeBlocksForTesting(-1);
    EXPECT_EQ(filled, reinterpret_cast<unsigned char*>(first));
    EXPECT_EQ(filled[0], 0x3C);
    EXPECT_EQ(filled[3 * kMB - 1], 0x3C);
    FreeLarge(filled);
    FreeLarge(other);
    EXPECT_EQ(KeptLargeBlockBytes(), 10 * kMB);

    SetLargeBlockReuse(0);  // everything goes back to the system
    EXPECT_EQ(KeptLargeBlockBytes(), 0u);
    EXPECT_FALSE(PageIsMapped(first));
    EXPECT_FALSE(PageIsMapped(other));
}

TEST(LargeBlockReuse, WhatIsKeptStaysWithinTheBudgetAndBigRequestsGiveItBack) {
    if (kAddressChecked) GTEST_SKIP() << "reuse is off in address-checked builds";
    const ReuseBudget budget(16 * kMB);  // blocks of up to 4 MB are kept
    std::vector<char*> blocks;
    for (int i = 0; i < 10; ++i) {
        blocks.push_back(static_cast<char*>(AllocateLarge(kMB + 1)));  // one huge page each
        ASSERT_NE(blocks.back(), nullptr);
        blocks.back()[0] = 1;
    }
    for (char* b : blocks) FreeLarge(b);
    // Ten 2 MB blocks against a 16 MB budget: the two freed first went back.
    EXPECT_EQ(KeptLargeBlockBytes(), 16 * kMB);
    EXPECT_FALSE(PageIsMapped(blocks[0]));
    EXPECT_FALSE(PageIsMapped(blocks[1]));
    for (size_t i = 2; i < blocks.size(); ++i) EXPECT_TRUE(PageIsMapped(blocks[i])) << i;

    // A block over a quarter of the budget is never kept.
    char* big = static_cast<char*>(AllocateLarge(5 * kMB));
    ASSERT_NE(big, nullptr);
    // ... and asking for it, with nothing of its size kept, gave everything back first.
    EXPECT_EQ(KeptLargeBlockBytes(), 0u);
    // The kernel may place the new block where the released ones were: only the
    // released pages outside it must be gone.
    const auto insideBig = [big](const char* p) { return p >= big - 4096 && p < big + 5 * kMB; };
    for (size_t i = 2; i < blocks.size(); ++i) {
        if (!insideBig(blocks[i])) EXPECT_FALSE(PageIsMapped(blocks[i])) << i;
    }
    big[0] = 1;
    FreeLarge(big);
    EXPECT_EQ(KeptLargeBlockBytes(), 0u);
    EXPECT_FALSE(PageIsMapped(big));
}

TEST(LargeBlockReuse, OffByDefaultAndInAddressCheckedBuilds) {
    char* p = static_cast<char*>(AllocateLarge(kLargeBlockBytes));
    ASSERT_NE(p, nullptr);
    FreeLarge(p);
    EXPECT_EQ(KeptLargeBlockBytes(), 0u);
    if (!kAddressChecked) return;
    const ReuseBudget budget(64 * kMB);
    p = static_cast<char*>(AllocateLarge(kLargeBlockBytes));
    ASSERT_NE(p, nullptr);
    FreeLarge(p);
    EXPECT_EQ(KeptLargeBlockBytes(), 0u);
    EXPECT_FALSE(PageIsMapped(p));
}
