// The "Contours only (SVG)" switch and the contour colour and width of the advanced
// settings, as the window hands them to a Vectorize run.
#include "main_window_test_support.h"

#include "core/advanced_settings.h"
#include "engine/effect_host.h"

#include <QCheckBox>

namespace tq {
namespace {

using testing::MainWindowTest;

class VectorizeOutlineChoicesTest : public MainWindowTest {
protected:
    void TearDown() override {
        AdvContourColor = savedColour_;
        AdvContourWidth = savedWidth_;
        MainWindowTest::TearDown();
    }

private:
    AlphaColor savedColour_ = AdvContourColor;
    float savedWidth_ = AdvContourWidth;
};

TEST_F(VectorizeOutlineChoicesTest, TheSwitchGivesTheRunTheContourColourAndWidth) {
    // Switched off at the start: filled regions; the outline values are those loaded
    // from the advanced settings.
    EXPECT_FALSE(form->Host().SvgPathsOnly());
    EXPECT_EQ(form->Host().SvgPathColor(), AdvContourColor);
    EXPECT_FLOAT_EQ(form->Host().SvgPathWidth(), AdvContourWidth);

    AdvContourColor = 0xFF00FF80u;
    AdvContourWidth = 2.5f;
    form->ParamPanel().pathsOnlySwitch->click();
    // A run reads them through the installed host.
    const bool pathsOnly = HostGet(false, [](IEffectHost& h) { return h.SvgPathsOnly(); });
    const uint32_t colour = HostGet(uint32_t{0}, [](IEffectHost& h) { return h.SvgPathColor(); });
    const float width = HostGet(0.0f, [](IEffectHost& h) { return h.SvgPathWidth(); });
    EXPECT_TRUE(pathsOnly);
    EXPECT_EQ(colour, 0xFF00FF80u);
    EXPECT_FLOAT_EQ(width, 2.5f);

    form->ParamPanel().pathsOnlySwitch->click();
    EXPECT_FALSE(form->Host().SvgPathsOnly());
}

} // namespace
} // namespace tq
