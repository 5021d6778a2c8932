/*
 * Keeps a list of parameter sets with a cursor per effect; FindStep looks up an index and Apply
 * moves the cursor there.
 */
#include "workflow/param_history.h"

namespace tq {

bool ParamHistory::Record(const ParamSet& set) {
    if (idx_ >= 0 && idx_ < static_cast<int>(entries_.size()) && entries_[static_cast<size_t>(idx_)] == set)
        return false;
    // With 5 entries and idx_ 2 this drops the last two; in an empty history idx_ is -1 and the
    // size stays 0.
    entries_.resize(static_cast<size_t>(idx_ + 1));
    entries_.push_back(set);
    ++idx_;
    if (static_cast<int>(entries_.size()) > kLimit) {
        entries_.erase(entries_.begin());
        // The entries moved down by one, so the cursor follows to stay on the set just added.
        --idx_;
    }
    return true;
}

int ParamHistory::FindStep(int delta) const {
    const int i = idx_ + delta;
    return i >= 0 && i < static_cast<int>(entries_.size()) ? i : -1;
}

bool ParamHistory::Apply(int index) {
    if (index < 0 || index >= static_cast<int>(entries_.size())) return false;
    idx_ = index;
    return true;
}

ParamHistory* ParamHistoryTable::Find(int effect) {
    if (!ParameterTable::HoldsEffect(effect)) return nullptr;
    return &hist_[static_cast<size_t>(effect / 100)][static_cast<size_t>(effect % 100)];
}

const ParamHistory* ParamHistoryTable::Find(int effect) const {
    return const_cast<ParamHistoryTable*>(this)->Find(effect);
}

} // namespace tq
