// The screen pipette on a real X display (the suite's virtual-display run; on other
// platforms these tests are skipped): a synthetic click on a window filled with a
// known colour picks that colour into the canvas colour dialog; Esc cancels.
#include "main_window_test_support.h"

#include "app/dialogs/canvas_colour_dialog.h"
#include "app/shell/screen_pipette.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QWindow>

#include <functional>

namespace tq {
namespace {

constexpr QRgb kKnown = 0xFF3A7BC4;

class Filled : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor::fromRgb(kKnown)); }
};

class PipetteX11Test : public testing::MainWindowTest {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X display (run by the virtual-display test)";
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) GTEST_SKIP() << "needs xdotool";
        MainWindowTest::SetUp();
        filled.setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        filled.setGeometry(20, 20, 200, 150);
        filled.show();
        // Until the screen shows the colour (the X server has the window's pixels).
        ASSERT_TRUE(ServeUntil([] {
            const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0, 120, 95, 1, 1).toImage();
            return !shot.isNull() && (shot.pixel(0, 0) | 0xFF000000u) == kKnown;
        }));
    }
    static bool Xdotool(const QStringList& args) {
        return QProcess::execute(QStringLiteral("xdotool"), args) == 0;
    }
    // Opens the canvas colour dialog, starts a pick, lets `act` end it, answers OK.
    uint32_t PickWith(const std::function<void()>& act, QList<bool>* picks) {
        form->UserPrompts().runModal = [&](QDialog& d) {
            auto& f = dynamic_cast<CanvasColourDialog&>(d);
            f.setWindowModality(Qt::ApplicationModal);  // as exec() shows it
            f.show();
            EXPECT_NE(f.FPipette, nullptr);
            if (!f.FPipette) return int(DialogCard::kCancel);
            f.FPipette->OnPick = [picks](bool on) { picks->append(on); };
            f.FPipette->PipetteButtonClick();
            EXPECT_TRUE(ServeUntil([&] {
                for (QWidget* o : f.FPipette->Sampler()->Overlays())
                    if (!o->windowHandle() || !o->windowHandle()->isExposed()) return false;
                return true;
            }));
            f.FPipette->PipetteButtonClick();  // a second click during the pick does nothing
            act();
            EXPECT_TRUE(ServeUntil([&] { return f.FPipette->Sampler() == nullptr; }));
            return int(QDialog::Accepted);
        };
        uint32_t colour = 0;
        form->QuickCommands().askCanvasColour(colour);
        return colour;
    }
    Filled filled;
};

TEST_F(PipetteX11Test, ClickOnAWindowPicksItsColour) {
    QList<bool> picks;
    const uint32_t colour = PickWith([] { ASSERT_TRUE(Xdotool({"mousemove", "120", "95", "click", "1"})); }, &picks);
    EXPECT_EQ(colour, kKnown);
    EXPECT_EQ(AdvCanvasColor, kKnown);
    EXPECT_EQ(picks, (QList<bool>{true, false}));
}

TEST_F(PipetteX11Test, EscCancelsAndKeepsTheColour) {
    QList<bool> picks;
    const uint32_t colour = PickWith([] { ASSERT_TRUE(Xdotool({"mousemove", "120", "95", "key", "Escape"})); }, &picks);
    EXPECT_EQ(colour, 0xFFFFFFFFu);  // the default white, untouched
    EXPECT_EQ(picks, (QList<bool>{true, false}));
}

} // namespace
} // namespace tq
