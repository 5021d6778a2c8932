#pragma once
// The parameter history: for every effect the parameter sets tried for it, so the
// user can step back and forth through them independently of the picture history.
// A set is recorded each time the debounced preview stores the sliders.
#include "workflow/parameter_table.h"

#include <array>
#include <vector>

namespace tq {

using ParamSet = std::array<int, kParamSlotCount>;

// One effect's history: the sets oldest first and the position of the current one.
class ParamHistory {
public:
    static constexpr int kLimit = 200;  // sets kept per effect

    // Records `set` as the current set. A set equal to the current one adds nothing
    // (false). Otherwise the sets after the current one are dropped (redo is lost),
    // the set is appended and becomes current; past the limit the oldest goes.
    bool Record(const ParamSet& set);
    // The index `delta` steps from the current one, or -1 when it lies outside.
    int FindStep(int delta) const;
    // Makes entry `index` current; false (nothing changes) outside the entries.
    bool Apply(int index);

    bool CanUndo() const { return FindStep(-1) >= 0; }
    bool CanRedo() const { return FindStep(+1) >= 0; }
    int Idx() const { return idx_; }
    const std::vector<ParamSet>& Entries() const { return entries_; }
    const ParamSet& Entry(int index) const { return entries_.at(static_cast<size_t>(index)); }

private:
    std::vector<ParamSet> entries_;
    int idx_ = -1;
};

// The histories of every effect, indexed like the parameter table.
class ParamHistoryTable {
public:
    // The history of `effect`, or nullptr when the table has no place for it.
    ParamHistory* Find(int effect);
    const ParamHistory* Find(int effect) const;

private:
    std::array<std::array<ParamHistory, kParamIndexCount>, kParamCategoryCount> hist_{};
};

} // namespace tq
