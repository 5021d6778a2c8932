// The brush picker's model: loading with its throttled refreshes, the stop request,
// the loader's own limit and its exceptions; check marks, the count line and OK.
#include "brushes/brush_picker_model.h"

#include "core/picture_repository.h"
#include "gfx/exceptions.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tq {
namespace {

class BrushPickerModelTest : public testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test writes tips without a
    // folder.
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    // `count` PNG tips "tip000.png"...; tip i is 1 + i pixels wide and 4 high.
    QStringList WriteTips(int count) {
        QStringList files;
        // The width tells the tips apart: tip 149 is 150 pixels wide, which lets a test check the
        // loading order. The three-digit padding keeps the order by name equal to the order by
        // number.
        for (int i = 0; i < count; ++i) {
            QImage tip(1 + i, 4, QImage::Format_ARGB32);
            tip.fill(QColor(0, 0, 0, 200));
            const QString path = QDir(dir_.path()).filePath(QStringLiteral("tip%1.png").arg(i, 3, 10, QLatin1Char('0')));
            // EXPECT rather than ASSERT, because ASSERT returns without a value and this method
            // has to return its list.
            EXPECT_TRUE(tip.save(path, "PNG"));
            files << path;
        }
        return files;
    }
    PictureRepository repo_;
    QTemporaryDir dir_;
};

TEST(BrushPickerTexts, CountsFillThePlaceholdersInOrder) {
    EXPECT_EQ(FormatCounts(QStringLiteral("%d of %d brushes selected"), {2, 5}), QStringLiteral("2 of 5 brushes selected"));
    // A doubled percent sign comes out as a single one and uses up none of the numbers.
    EXPECT_EQ(FormatCounts(QStringLiteral("Brush %d of %d: %d%% filled"), {1, 3, 100}),
              QStringLiteral("Brush 1 of 3: 100% filled"));
    // More placeholders than numbers: the rest stay as they are.
    EXPECT_EQ(FormatCounts(QStringLiteral("%d and %d"), {7}), QStringLiteral("7 and %d"));
    EXPECT_EQ(BrushPickerModel::LoadingText(12), QStringLiteral("Loading brushes... 12 (Esc to stop)"));
}

TEST_F(BrushPickerModelTest, RefreshesComeFirstThenOnlyAfterMoreThan99Ms) {
    const QStringList files = WriteTips(12);
    BrushPickerModel model;
    // Tip k (from 1) lands at 40 k ms.
    const auto clock = [&] { return int64_t(model.Count()) * 40; };
    // The clock depends on the tip count alone, so the refreshes don't vary with the speed of the
    // machine. Tips 11 and 12 land only 40 and 80 ms after the refresh at tip 10, and the end of
    // loading adds no refresh of its own: the full 12 shows in the return value.
    std::vector<int> refreshes;
    bool loadingSeen = true;
    EXPECT_EQ(model.Load(repo_, files, [&](int count) {
        refreshes.push_back(count);
        // Stays true only if the model reported loading at every refresh, not just at the last
        // one.
        loadingSeen = loadingSeen && model.Loading();
    }, clock), 12);
    // 40 (first), then 160 (120 after 40; 120 is only 80), 280, 400.
    EXPECT_EQ(refreshes, (std::vector<int>{1, 4, 7, 10}));
    EXPECT_TRUE(loadingSeen);
    EXPECT_FALSE(model.Loading());
    EXPECT_EQ(model.Count(), 12);
    EXPECT_EQ(model.CheckedCount(), 12);
}

TEST_F(BrushPickerModelTest, TwoHundredFilesStopAtTheLoadersHundredAndFifty) {
    const QStringList files = WriteTips(200);
    BrushPickerModel model;
    int last = 0;
    EXPECT_EQ(model.Load(repo_, files, [&](int count) { last = count; }, [] { return int64_t(0); }), 150);
    EXPECT_EQ(model.Count(), 150);
    EXPECT_EQ(model.CheckedCount(), 150);
    EXPECT_EQ(last, 1);  // the clock stood still: only the first report refreshed
    // In loading order.
    EXPECT_EQ(model.Tips()[149]->width(), 150);
}

TEST_F(BrushPickerModelTest, AStopRequestEndsTheLoadingAtTheNextReport) {
    const QStringList files = WriteTips(10);
    BrushPickerModel model;
    // The clock moves 1000 ms per tip, so every tip gets its refresh and the stop can be asked for
    // exactly at the third.
    EXPECT_EQ(model.Load(repo_, files, [&](int count) {
        if (count == 3) model.RequestStop();
    }, [&] { return int64_t(model.Count()) * 1000; }), 3);
    EXPECT_EQ(model.Count(), 3);
    EXPECT_TRUE(model.StopRequested());
    EXPECT_FALSE(model.Loading());
}

TEST_F(BrushPickerModelTest, ALoaderExceptionStillEndsTheLoadingAndKeepsTheTipsSoFar) {
    QStringList files = WriteTips(2);
    const QString broken = QDir(dir_.path()).filePath(QStringLiteral("broken.zip"));
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not an archive at all");
    f.close();
    // Between the two good tips: the first is loaded before the exception, the second is never
    // reached, hence the count of 1 below.
    files.insert(1, broken);
    BrushPickerModel model;
    EXPECT_THROW(model.Load(repo_, files, {}), Exception);
    EXPECT_FALSE(model.Loading());
    EXPECT_EQ(model.Count(), 1);
    EXPECT_TRUE(model.IsChecked(0));
}

TEST_F(BrushPickerModelTest, MarksCountLineAndOkKeepTheCheckedTipsInOrder) {
    BrushPickerModel model;
    ASSERT_EQ(model.Load(repo_, WriteTips(6), {}), 6);
    // A copy taken before KeepChecked drops the unchecked tips from the model; the expected lists
    // below are built from it.
    const BrushList all = model.Tips();
    EXPECT_TRUE(model.CanUseSelection());
    EXPECT_EQ(model.SelectionText(), QStringLiteral("6 of 6 brushes selected"));
    model.SetAll(false);
    EXPECT_EQ(model.CheckedCount(), 0);
    EXPECT_FALSE(model.CanUseSelection());
    EXPECT_EQ(model.SelectionText(), QStringLiteral("0 of 6 brushes selected"));
    model.Toggle(1);
    model.SetChecked(4, true);
    model.SetChecked(9, true);  // out of range: ignored
    model.Toggle(-1);
    EXPECT_EQ(model.SelectionText(), QStringLiteral("2 of 6 brushes selected"));
    EXPECT_EQ(model.CheckedTips(), (BrushList{all[1], all[4]}));
    EXPECT_EQ(model.KeepChecked(), (BrushList{all[1], all[4]}));
    EXPECT_EQ(model.Count(), 2);
    EXPECT_EQ(model.CheckedCount(), 2);
    // Checking everything now reaches just the two tips that were kept; the dropped four don't
    // come back.
    model.SetAll(true);
    EXPECT_EQ(model.CheckedCount(), 2);
}

} // namespace
} // namespace tq
