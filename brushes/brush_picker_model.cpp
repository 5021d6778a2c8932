/*
 * Keeps the loaded tips and their check marks as two parallel lists and prepares the texts shown
 * about them. Loading appends to the tips through the file loader, whose progress callback evens
 * up the marks, refreshes the window at intervals and passes a stop request back. Every index must
 * mean the same tip in both lists, so removal edits them together.
 */
#include "brushes/brush_picker_model.h"

#include "brushes/brush_bitmap_loading.h"
#include "core/picture_repository.h"
#include "core/translation.h"

#include <QElapsedTimer>

#include <algorithm>

namespace tq {

// Works in one pass, so inserted numbers are not scanned again. "%d of %d: %d%%" with 3, 12 and 40
// becomes "3 of 12: 40%"; a "%d" left without a number stays as it is.
QString FormatCounts(QString text, const std::vector<int64_t>& numbers) {
    QString out;
    out.reserve(text.size() + 16);
    size_t next = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'%' && i + 1 < text.size()) {
            if (text[i + 1] == u'%') {
                out += u'%';
                ++i;
                continue;
            }
            if (text[i + 1] == u'd' && next < numbers.size()) {
                out += QString::number(numbers[next++]);
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

int BrushPickerModel::Load(PictureRepository& repository, const QStringList& files,
                           const std::function<void(int)>& refresh, const std::function<int64_t()>& clockMs) {
    QElapsedTimer timer;
    timer.start();
    const std::function<int64_t()> now = clockMs ? clockMs : [&timer] { return int64_t(timer.elapsed()); };
    bool refreshed = false;
    int64_t lastRefresh = 0;
    const size_t before = tips_.size();
    // Clears the flag in its destructor, so it drops on a normal return and on an exception alike.
    struct LoadingFlag {
        bool& flag;
        explicit LoadingFlag(bool& f) : flag(f) { flag = true; }
        ~LoadingFlag() { flag = false; }
    } loadingFlag(loading_);
    // The tips land in tips_ as the loader appends them; their marks follow.
    const auto sync = [&] { checked_.resize(tips_.size(), true); };
    try {
        LoadBrushBitmaps(repository, files, tips_, [&](int added) {
            sync();
            const int64_t t = now();
            if (!refreshed || t - lastRefresh > kRefreshGapMs) {
                if (refresh) refresh(added);
                refreshed = true;
                // The clock is read again so that the time the refresh itself took doesn't count
                // towards the gap.
                lastRefresh = now();
            }
            // Read after the refresh, which may have served the very event that asked for the
            // stop.
            return !stopRequested_;
        });
    } catch (...) {
        // Tips appended before the failure stay, so they need their marks before the exception
        // leaves.
        sync();
        throw;
    }
    sync();
    return int(tips_.size() - before);
}

bool BrushPickerModel::IsChecked(int index) const {
    return index >= 0 && size_t(index) < checked_.size() && checked_[size_t(index)];
}

void BrushPickerModel::SetChecked(int index, bool checked) {
    if (index >= 0 && size_t(index) < checked_.size()) checked_[size_t(index)] = checked;
}

// An index out of range reads as unchecked, and the set that follows ignores it.
void BrushPickerModel::Toggle(int index) { SetChecked(index, !IsChecked(index)); }

void BrushPickerModel::SetAll(bool checked) { std::fill(checked_.begin(), checked_.end(), checked); }

int BrushPickerModel::CheckedCount() const { return int(std::count(checked_.begin(), checked_.end(), true)); }

BrushList BrushPickerModel::CheckedTips() const {
    BrushList out;
    for (size_t i = 0; i < tips_.size(); ++i)
        if (checked_[i]) out.push_back(tips_[i]);
    return out;
}

QString BrushPickerModel::SelectionText() const {
    return FormatCounts(Translate(QStringLiteral("%d of %d brushes selected")), {CheckedCount(), Count()});
}

QString BrushPickerModel::LoadingText(int count) {
    return FormatCounts(Translate(QStringLiteral("Loading brushes... %d (Esc to stop)")), {count});
}

// Going backwards also means an erase moves only tips already visited. The returned reference is
// the model's own list, so later loads change it.
const BrushList& BrushPickerModel::KeepChecked() {
    // From the last tip to the first, so that the kept ones keep their order.
    for (size_t i = tips_.size(); i-- > 0;)
        if (!checked_[i]) {
            tips_.erase(tips_.begin() + std::ptrdiff_t(i));
            checked_.erase(checked_.begin() + std::ptrdiff_t(i));
        }
    return tips_;
}

} // namespace tq
