#pragma once
// The brush picker without its widgets: the tips loaded from the user's brush files,
// one check mark each (checked = keep), the loading with its throttled refreshes and
// its stop request, the count line and what OK keeps.
#include "core/brush_file_readers.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

namespace tq {

class PictureRepository;

// `text` with each "%d" replaced by the next of `numbers`, in order, and "%%" by "%".
QString FormatCounts(QString text, const std::vector<int64_t>& numbers);

class BrushPickerModel {
public:
    // Refreshes come at most once per this many milliseconds (the first always comes).
    static constexpr int64_t kRefreshGapMs = 99;

    // Loads the tips of `files` through LoadBrushBitmaps (at most the loader's 150),
    // appending them checked. After a tip, when it is the first report or more than
    // kRefreshGapMs have passed since the last refresh, `refresh(count)` runs (the
    // window repaints and serves its events there, where Esc is seen). Loading stops
    // at the report after RequestStop. `clockMs` (milliseconds, any origin) defaults to
    // a monotonic clock. Returns the number of tips loaded; Loading() is false again
    // afterwards, also when the loader raises (the exception goes on to the caller).
    int Load(PictureRepository& repository, const QStringList& files, const std::function<void(int count)>& refresh,
             const std::function<int64_t()>& clockMs = {});

    bool Loading() const { return loading_; }
    // Esc, Cancel or the close box while loading: the loading stops at its next report.
    void RequestStop() { stopRequested_ = true; }
    bool StopRequested() const { return stopRequested_; }

    int Count() const { return int(tips_.size()); }
    const BrushList& Tips() const { return tips_; }
    bool IsChecked(int index) const;
    // Ignored for an index out of range.
    void SetChecked(int index, bool checked);
    void Toggle(int index);
    void SetAll(bool checked);
    int CheckedCount() const;
    // The checked tips in their order.
    BrushList CheckedTips() const;
    // OK and Save PNGs: not loading and at least one tip checked.
    bool CanUseSelection() const { return !loading_ && CheckedCount() > 0; }

    // "%d of %d brushes selected" (checked, all), translated.
    QString SelectionText() const;
    // "Loading brushes... %d (Esc to stop)" with `count`, translated.
    static QString LoadingText(int count);

    // OK: drops the unchecked tips; the checked ones stay, in their order, and are
    // returned.
    const BrushList& KeepChecked();

private:
    BrushList tips_;
    std::vector<bool> checked_;
    bool loading_ = false;
    bool stopRequested_ = false;
};

} // namespace tq
