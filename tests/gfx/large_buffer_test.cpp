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
