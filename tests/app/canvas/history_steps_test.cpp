// Stepping through the history on the real main window: a state that cannot be
// restored leaves the pictures as they are and a message says so.
#include "main_window_test_support.h"

#include "app/canvas/picture_stage.h"
#include "workspace/image_history.h"

#include <atomic>
#include <memory>

namespace tq {
namespace {

SharedPicture Flat(int w, int h, QRgb colour) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(colour);
    return MakeImage(img);
}

class HistoryStepsTest : public testing::MainWindowTest {};

TEST_F(HistoryStepsTest, AStateThatCannotBeRestoredLeavesThePicturesAndSaysSo) {
    ShowSettled();
    // The second state is stored as bytes no reader takes (damaged memory).
    auto damage = std::make_shared<std::atomic<bool>>(false);
    form->Pictures().history->SetEncoder([damage](const SharedPicture& img, int quality) {
        return damage->load() ? QByteArray("not a picture") : EncodeHistoryImage(img, quality);
    });
    ASSERT_TRUE(OpenFilledPicture(40, 30, Qt::red));
    form->Pictures().history->Flush();
    damage->store(true);
    form->Stage().SetResult(Flat(40, 30, qRgb(0, 0, 255)));
    form->Stage().SaveSnapshot();
    form->Pictures().history->Flush();
    damage->store(false);
    const SharedPicture newest = Flat(40, 30, qRgb(0, 255, 0));
    form->Stage().SetResult(newest);
    form->Stage().SaveSnapshot();
    form->Pictures().history->Flush();
    const SharedPicture source = form->Pictures().source;
    messages.clear();

    form->Stage().Undo();
    EXPECT_EQ(form->Pictures().result, newest);
    EXPECT_EQ(form->Pictures().source, source);
    EXPECT_EQ(messages, QStringList{"This step of the history could not be restored."});
    EXPECT_FALSE(form->Pictures().history->CanRedo());

    // Nothing to step to says nothing.
    messages.clear();
    form->Stage().Redo();
    EXPECT_TRUE(messages.isEmpty());
}

} // namespace
} // namespace tq
