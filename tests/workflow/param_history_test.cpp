/*
 * Checks the undo and redo list of parameter sets, and the table that holds one such list per
 * effect. Record appends a set and makes it current, FindStep only works out the index one step
 * away, and Apply moves there. Entries after the current index are the redo steps, and they last
 * until a different set is recorded. An index of -1 stands for an empty history or for no such
 * step.
 */
#include "workflow/param_history.h"

#include <gtest/gtest.h>

namespace tq {
namespace {

// Sets are equal only for equal `v`: Set(1) is {1, 2, 3, 4, 5} and shares no position's value with
// Set(2).
ParamSet Set(int v) { return {v, v + 1, v + 2, v + 3, v + 4}; }

TEST(ParamHistory, FirstSetLeavesNothingToUndoOrRedo) {
    ParamHistory h;
    EXPECT_EQ(h.Idx(), -1);
    EXPECT_FALSE(h.CanUndo());
    EXPECT_TRUE(h.Record({30, 40, 40, 100, 20}));
    EXPECT_EQ(h.Entries().size(), 1u);
    EXPECT_EQ(h.Idx(), 0);
    EXPECT_FALSE(h.CanUndo());
    EXPECT_FALSE(h.CanRedo());
}

TEST(ParamHistory, RepeatedSetIsRecordedOnce) {
    ParamHistory h;
    EXPECT_TRUE(h.Record({30, 40, 40, 100, 20}));
    EXPECT_FALSE(h.Record({30, 40, 40, 100, 20}));
    EXPECT_EQ(h.Entries().size(), 1u);
    // Only the current set counts: an equal older set is recorded again.
    EXPECT_TRUE(h.Record(Set(1)));
    EXPECT_TRUE(h.Record({30, 40, 40, 100, 20}));
    EXPECT_EQ(h.Entries().size(), 3u);
}

TEST(ParamHistory, NewSetAfterUndoCutsRedo) {
    ParamHistory h;
    h.Record(Set(1));
    h.Record(Set(2));
    h.Record(Set(3));
    // Two steps take the index from 2 to 0, so both Set(2) and Set(3) are redo steps when Set(9)
    // cuts them off.
    ASSERT_TRUE(h.Apply(h.FindStep(-1)));
    ASSERT_TRUE(h.Apply(h.FindStep(-1)));
    EXPECT_EQ(h.Idx(), 0);
    EXPECT_TRUE(h.CanRedo());
    EXPECT_TRUE(h.Record(Set(9)));
    ASSERT_EQ(h.Entries().size(), 2u);
    EXPECT_EQ(h.Entry(0), Set(1));
    EXPECT_EQ(h.Entry(1), Set(9));
    EXPECT_EQ(h.Idx(), 1);
    EXPECT_FALSE(h.CanRedo());
    EXPECT_TRUE(h.CanUndo());
}

TEST(ParamHistory, RecordingTheSetStoodOnAfterUndoKeepsRedo) {
    // Stepping back applies a set; the preview that follows stores the same values.
    ParamHistory h;
    h.Record(Set(1));
    h.Record(Set(2));
    h.Apply(h.FindStep(-1));
    EXPECT_FALSE(h.Record(Set(1)));
    // A set equal to the current one is turned away before anything is cut; otherwise each undo
    // would destroy its own redo.
    EXPECT_TRUE(h.CanRedo());
    EXPECT_EQ(h.Entries().size(), 2u);
}

TEST(ParamHistory, KeepsAtMostTwoHundredSets) {
    ParamHistory h;
    for (int i = 0; i < 200; ++i) h.Record(Set(i));
    EXPECT_EQ(h.Entries().size(), 200u);
    EXPECT_EQ(h.Entry(0), Set(0));
    h.Record(Set(200));  // the 201st different set
    ASSERT_EQ(h.Entries().size(), 200u);
    EXPECT_EQ(h.Entry(0), Set(1));
    // Dropping the oldest set shifts the others down by one, so the newest is at 199 again.
    EXPECT_EQ(h.Idx(), 199);
    EXPECT_EQ(h.Entry(h.Idx()), Set(200));
}

TEST(ParamHistory, StepsOutsideTheEntriesAreRefused) {
    ParamHistory h;
    EXPECT_EQ(h.FindStep(-1), -1);
    EXPECT_EQ(h.FindStep(+1), -1);
    // Apply refuses the -1 that FindStep returns, so the two can be chained without a check
    // between them.
    EXPECT_FALSE(h.Apply(-1));  // undo of an empty history
    EXPECT_EQ(h.Idx(), -1);
    h.Record(Set(1));
    h.Record(Set(2));
    EXPECT_EQ(h.FindStep(-1), 0);
    EXPECT_EQ(h.FindStep(+1), -1);
    EXPECT_FALSE(h.Apply(2));
    EXPECT_EQ(h.Idx(), 1);
}

TEST(ParamHistoryTable, EachEffectKeepsItsOwnHistory) {
    ParamHistoryTable t;
    ASSERT_NE(t.Find(100), nullptr);
    ASSERT_NE(t.Find(601), nullptr);
    t.Find(100)->Record(Set(1));
    t.Find(100)->Record(Set(2));
    t.Find(601)->Record(Set(5));
    EXPECT_EQ(t.Find(100)->Entries().size(), 2u);
    EXPECT_EQ(t.Find(601)->Entries().size(), 1u);
    EXPECT_EQ(t.Find(600)->Idx(), -1);
    // Valid ids are not one unbroken range: 120 has no history although 919 does. Callers must be
    // ready for a null pointer.
    for (int effect : {-1, 120, 1000}) EXPECT_EQ(t.Find(effect), nullptr) << effect;
    EXPECT_NE(t.Find(919), nullptr);
}

} // namespace
} // namespace tq
