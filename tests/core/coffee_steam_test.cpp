// The coffee cup's steam clock and the count of saved pictures.
#include "core/coffee_steam.h"

#include "core/settings.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tq {
namespace {

TEST(SteamClock, LongerRequestWinsAndShorterNeverCuts) {
    SteamClock steam;
    EXPECT_TRUE(steam.Start(30000));
    EXPECT_EQ(steam.TicksLeft(), 300);
    for (int i = 0; i < 50; ++i) steam.Tick(false);
    EXPECT_EQ(steam.TicksLeft(), 250);
    // Hover (10 s) with 25 s left: unchanged.
    EXPECT_FALSE(steam.Start(10000));
    EXPECT_EQ(steam.TicksLeft(), 250);
    // With 5 s left hover tops it up to 10 s, without restarting the cycle.
    for (int i = 0; i < 200; ++i) steam.Tick(false);
    const float progress = steam.Progress();
    EXPECT_FALSE(steam.Start(10000));
    EXPECT_EQ(steam.TicksLeft(), 100);
    EXPECT_FLOAT_EQ(steam.Progress(), progress);
}

TEST(SteamClock, PausesDuringBackgroundWorkAndRunsOut) {
    SteamClock steam;
    steam.Start(300);  // three ticks
    EXPECT_TRUE(steam.Tick(false));
    EXPECT_FLOAT_EQ(steam.Progress(), 0.0125f);
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(steam.Tick(true));
    EXPECT_EQ(steam.TicksLeft(), 2);
    EXPECT_FLOAT_EQ(steam.Progress(), 0.0125f);
    EXPECT_TRUE(steam.Tick(false));
    EXPECT_TRUE(steam.Tick(false));
    EXPECT_EQ(steam.TicksLeft(), 0);
    EXPECT_FALSE(steam.Tick(false));  // the tick after the last one stops
    EXPECT_FALSE(steam.Running());
    // Restarting begins a new cycle.
    EXPECT_TRUE(steam.Start(10000));
    EXPECT_FLOAT_EQ(steam.Progress(), 0.0f);
}

TEST(SteamClock, OneCycleIsEightyTicks) {
    SteamClock steam;
    steam.Start(10000);
    for (int i = 0; i < 40; ++i) steam.Tick(false);
    EXPECT_NEAR(steam.Progress(), 0.5f, 1e-4);
    for (int i = 0; i < 40; ++i) steam.Tick(false);
    EXPECT_NEAR(steam.Progress(), 0.0f, 1e-4);
}

TEST(SavedPictureCount, CountsInSettingAndTreatsGarbageAsZero) {
    QTemporaryDir docs;
    SetSettingsBaseFolderForTesting(docs.path());
    EXPECT_EQ(CountSavedPicture(), 1);
    EXPECT_EQ(GetSetting(QStringLiteral("saves")), QStringLiteral("1"));
    SetSetting(QStringLiteral("saves"), QStringLiteral("abc"));
    EXPECT_EQ(CountSavedPicture(), 1);
    SetSetting(QStringLiteral("saves"), QStringLiteral("19"));
    EXPECT_EQ(CountSavedPicture(), 20);
    SetSettingsBaseFolderForTesting(QString());
}

} // namespace
} // namespace tq
