/*
 * Checks when the installed cache-clearing routines run, using three routines that do nothing but
 * raise global counters. The fixture zeroes the counters and installs all three before each test.
 * The test then triggers a release, directly or through an effect run, and reads the counters.
 */
#include "engine/effect_run.h"
#include "engine/preview_caches.h"

#include <gtest/gtest.h>

#include <span>

namespace tq {
namespace {

int g_cartoonClears = 0;
int g_gouacheClears = 0;
int g_memoClears = 0;

void ClearCartoon() { ++g_cartoonClears; }
void ClearGouache() { ++g_gouacheClears; }
void ClearMemo() { ++g_memoClears; }

const PreviewCacheClear kCaches[] = {ClearCartoon, ClearGouache, ClearMemo};
const PreviewCacheClear kOnlyMemo[] = {ClearMemo};

class PreviewCachesTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_cartoonClears = g_gouacheClears = g_memoClears = 0;
        // Read before the install below replaces it, so that TearDown can put the earlier list
        // back.
        installed_ = InstalledPreviewCaches();
        InstallPreviewCaches(kCaches);
    }
    void TearDown() override { InstallPreviewCaches(installed_); }

private:
    // A span owns nothing, so the array behind it has to outlive the test.
    std::span<const PreviewCacheClear> installed_;
};

TEST_F(PreviewCachesTest, ReleaseRunsEveryInstalledClearOnce) {
    ReleasePreviewCaches();
    EXPECT_EQ(g_cartoonClears, 1);
    EXPECT_EQ(g_gouacheClears, 1);
    EXPECT_EQ(g_memoClears, 1);
    ReleasePreviewCaches();
    EXPECT_EQ(g_cartoonClears, 2);
    EXPECT_EQ(g_gouacheClears, 2);
    EXPECT_EQ(g_memoClears, 2);
}

TEST_F(PreviewCachesTest, ALaterInstallReplacesTheRoutines) {
    InstallPreviewCaches(kOnlyMemo);
    ReleasePreviewCaches();
    EXPECT_EQ(g_cartoonClears, 0);
    EXPECT_EQ(g_gouacheClears, 0);
    EXPECT_EQ(g_memoClears, 1);
}

TEST_F(PreviewCachesTest, AWholeRunReleasesThemAndAPreviewDoesNot) {
    // The counters are not reset between the two runs, so the first must leave them at 0 for the
    // final 1s to belong to the second.
    PrepareEffectRun(true);
    EndEffectRun();
    EXPECT_EQ(g_cartoonClears, 0);
    EXPECT_EQ(g_memoClears, 0);
    PrepareEffectRun(false);
    EndEffectRun();
    EXPECT_EQ(g_cartoonClears, 1);
    EXPECT_EQ(g_gouacheClears, 1);
    EXPECT_EQ(g_memoClears, 1);
}

} // namespace
} // namespace tq
