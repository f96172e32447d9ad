/*
 * Tests TPageMemory reservations: each one is rounded up to whole 2 MiB pages, aligned to a page
 * and zeroed, and moving it leaves the source empty. MemoryFaults makes one chosen reservation
 * fail, and that failure shows up as a null, zero-size result.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

#include "src/platform/Memory.h"

namespace marvek {
namespace {

constexpr size_t kLargePage = size_t(2) << 20;

TEST(MemoryTest, ReservationsAreClearedWholeAlignedLargePages) {
    for (size_t bytes : {size_t(1), kLargePage, kLargePage + 1}) {
        SCOPED_TRACE(bytes);
        // Large pages are asked for only when the size is above one page.
        TPageMemory memory = TPageMemory::Reserve(bytes, bytes > kLargePage);
        ASSERT_NE(memory.Get(), nullptr);
        EXPECT_EQ(memory.Size() % kLargePage, 0u);
        EXPECT_GE(memory.Size(), bytes);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(memory.Get()) % kLargePage, 0u);
        const auto* bytesSeen = static_cast<const uint8_t*>(memory.Get());
        // Checks that the first and last bytes are zero.
        EXPECT_EQ(bytesSeen[0] | bytesSeen[memory.Size() - 1], 0);
        TPageMemory moved = std::move(memory);
        EXPECT_EQ(memory.Get(), nullptr);
        EXPECT_EQ(moved.Size() % kLargePage, 0u);
    }
}

TEST(MemoryTest, TheChosenReservationFailsAndOnlyThatOne) {
    MemoryFaults().Reset();
    // Only the second reservation after the reset fails.
    MemoryFaults().itsFailReserveAt = 2;
    TPageMemory first = TPageMemory::Reserve(100, false);
    TPageMemory second = TPageMemory::Reserve(100, false);
    TPageMemory third = TPageMemory::Reserve(100, false);
    MemoryFaults().Reset();
    EXPECT_NE(first.Get(), nullptr);
    EXPECT_EQ(second.Get(), nullptr);
    EXPECT_EQ(second.Size(), 0u);
    EXPECT_NE(third.Get(), nullptr);
    // More than the address space can hold is refused, never thrown.
    EXPECT_EQ(TPageMemory::Reserve(SIZE_MAX - 100, false).Get(), nullptr);
}

} // namespace
} // namespace marvek
