// The window's switches: the thumb glides between its two rests, colours follow the
// state, a click anywhere on the switch or its caption toggles it.
#include "main_window_test_support.h"

#include "app/shell/switch_box.h"

#include <QMouseEvent>
#include <QVariantAnimation>

namespace tq::testing {
namespace {

TEST(SwitchBoxTest, TheThumbGlidesLinearlyBetweenItsRests) {
    SwitchBox sw(QStringLiteral("Erase background"));
    sw.resize(208, 22);
    EXPECT_EQ(sw.ThumbX(), 1.0);
    EXPECT_EQ(sw.TrackColor().rgba(), 0x2EFFFFFFu);
    EXPECT_EQ(sw.ThumbColor().rgba(), 0xFF808080u);

    sw.setChecked(true);
    QVariantAnimation* glide = sw.Glide();
    ASSERT_EQ(glide->state(), QAbstractAnimation::Running);
    EXPECT_EQ(glide->duration(), 50);
    // Halfway through, halfway along: the on rest is 38 - 18 - 1 = 19.
    glide->setCurrentTime(25);
    EXPECT_DOUBLE_EQ(sw.ThumbX(), 10.0);
    glide->setCurrentTime(50);
    EXPECT_DOUBLE_EQ(sw.ThumbX(), 19.0);
    EXPECT_EQ(sw.TrackColor().rgba(), 0xFF61B9D2u);
    EXPECT_EQ(sw.ThumbColor().rgba(), 0xFFFFFFFFu);

    // A click on the caption turns it off: the thumb glides back from where it is.
    const QPointF onCaption(120, 11);
    QMouseEvent press(QEvent::MouseButtonPress, onCaption, sw.mapToGlobal(onCaption), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&sw, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, onCaption, sw.mapToGlobal(onCaption), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&sw, &release);
    EXPECT_FALSE(sw.isChecked());
    glide->setCurrentTime(25);
    EXPECT_DOUBLE_EQ(sw.ThumbX(), 10.0);
    glide->setCurrentTime(50);
    EXPECT_DOUBLE_EQ(sw.ThumbX(), 1.0);
}

class SwitchWindowTest : public MainWindowTest {};

TEST_F(SwitchWindowTest, EverySwitchOfTheParameterPanelIsADrawnSwitch) {
    for (QCheckBox* c : {form->ParamPanel().eraseBackgroundSwitch, form->ParamPanel().addTextureSwitch, form->ParamPanel().contourSwitch,
                         form->ParamPanel().pathsOnlySwitch, form->ParamPanel().vectorStrokesSwitch})
        EXPECT_NE(qobject_cast<SwitchBox*>(c), nullptr) << c->objectName().toStdString();
}

// The panel acts on the erase switch's clicks; its thumb still glides to the new rest.
TEST_F(SwitchWindowTest, TheEraseSwitchTogglesItsOptionAndGlides) {
    auto* sw = qobject_cast<SwitchBox*>(form->ParamPanel().eraseBackgroundSwitch);
    ASSERT_NE(sw, nullptr);
    const bool before = form->Options().eraseBackground;
    sw->click();
    EXPECT_EQ(form->Options().eraseBackground, !before);
    EXPECT_EQ(sw->isChecked(), !before);
    QVariantAnimation* glide = sw->Glide();
    ASSERT_EQ(glide->state(), QAbstractAnimation::Running);
    glide->setCurrentTime(glide->duration());
    EXPECT_DOUBLE_EQ(sw->ThumbX(), SwitchBox::ThumbRestX(!before));
}

} // namespace
} // namespace tq::testing
