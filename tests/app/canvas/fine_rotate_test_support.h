/*
 * Gives the rotation tests a settled main window, a synthetic picture and helpers that drive the
 * rotation window as a user would. Show puts pictures straight into the form's state, without
 * opening a file, and the tests call it before they toggle the tool, which works from the pictures
 * present at that moment. Applying and full-quality previews finish later, so the waiting helpers
 * serve the event loop until a new history step or idle workers show that the result has landed.
 */
#pragma once
// The real main window with a picture shown and the rotation window at hand.
#include "main_window_test_support.h"

#include "app/canvas/fine_rotation_dial.h"
#include "app/canvas/fine_rotation_tool.h"

#include "app/canvas/canvas_box.h"
#include "app/canvas/fine_rotate_window.h"
#include "workspace/image_history.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPushButton>

namespace tq::testing {

// A picture whose pixels differ from their neighbours.
inline QImage FineRotPattern(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb(x * 5 % 256, y * 3 % 256, (x + 2 * y) % 256));
    return img;
}

class FineRotateWindowTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        ShowSettled();
        win = form->FineRotation().rotateWindow;
        ASSERT_NE(win, nullptr);
    }
    void Show(const SharedPicture& picture, const SharedPicture& source = nullptr) {
        form->Pictures().result = picture;
        form->Pictures().source = source ? source : picture;
        form->Workspace().canvas->SetPictures(form->Pictures().result, form->Pictures().source);
        form->Workspace().canvas->CalculateBestFitAndCenter();
    }
    int HistoryCount() {
        // Flush first, so that steps still being stored are counted too.
        form->Pictures().history->Flush();
        return form->Pictures().history->Count();
    }
    // Apply and wait for its landing.
    bool ApplyAndWait() {
        // The count is taken before the click, and one step more, no other number, ends the wait
        // with true.
        const int history = HistoryCount();
        win->FineRotateApplyButton->click();
        return ServeUntil([&] { return HistoryCount() == history + 1; });
    }
    bool WaitForWorkers() {
        // Both must hold: no background worker running and the tool's own busy flag down.
        return ServeUntil([&] { return form->Runs().backgroundWorkers.load() == 0 && !form->FineRotation().state->FFineRotHQBusy; });
    }
    // A pointer event at `local` in `target` (global = local + 1000, 1000).
    static void Send(QWidget* target, QEvent::Type type, QPointF local, Qt::MouseButton button,
                     Qt::MouseButtons held, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QMouseEvent e(type, local, local + QPointF(1000, 1000), button, held, mods);
        QCoreApplication::sendEvent(target, &e);
    }
    FineRotateWindow* win = nullptr;
};

} // namespace tq::testing
