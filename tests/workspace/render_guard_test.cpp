/*
 * Checks how tickets tell a render job whether its result still counts: Issue leaves earlier
 * tickets current, Advance outdates them, and Close does so for good.
 */
#include "workspace/render_guard.h"

#include <gtest/gtest.h>

using namespace tq;

TEST(RenderGuard, OnlyTheLatestTicketIsCurrentAndClosingEndsThemAll) {
    RenderGuard guard;
    const auto first = guard.Issue();
    EXPECT_TRUE(guard.IsCurrent(first));
    const auto again = guard.Issue();  // a second job started before anything changed
    EXPECT_TRUE(guard.IsCurrent(again));
    guard.Advance();
    EXPECT_FALSE(guard.IsCurrent(first));
    EXPECT_FALSE(guard.IsCurrent(again));
    const auto second = guard.Issue();
    EXPECT_TRUE(guard.IsCurrent(second));
    // Two advances in a row must not make the ticket current again, as a flag that merely toggles
    // would.
    guard.Advance();
    guard.Advance();
    EXPECT_FALSE(guard.IsCurrent(second));
    const auto third = guard.Issue();
    EXPECT_TRUE(guard.IsCurrent(third));
    EXPECT_FALSE(guard.Closed());
    guard.Close();
    EXPECT_TRUE(guard.Closed());
    EXPECT_FALSE(guard.IsCurrent(third));
    EXPECT_FALSE(guard.IsCurrent(guard.Issue()));  // nor any ticket issued after closing
}
