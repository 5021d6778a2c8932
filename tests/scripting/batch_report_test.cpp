/*
 * Checks the texts of a batch run: the count of chosen images, the progress line and the closing
 * message. A BatchTally takes one Written or Missed call per outcome, and ClosingMessage turns the
 * count and the misses, in the order they came, into one text. The total is passed in by the
 * caller.
 */
#include "scripting/batch_report.h"

#include "core/translation.h"

#include <gtest/gtest.h>

namespace tq {
namespace {

TEST(BatchReport, CountAndProgressTexts) {
    EXPECT_EQ(BatchCountText(0), "No images selected yet");
    EXPECT_EQ(BatchCountText(1), "1 image selected");
    EXPECT_EQ(BatchCountText(2), "2 images selected");
    EXPECT_EQ(BatchCountText(125), "125 images selected");
    EXPECT_EQ(BatchProgressText(3, 12), "Processing image 3 of 12...");
}

TEST(BatchReport, ClosingMessageCountsResultsAndNamesTheFilesWithout) {
    BatchTally tally;
    EXPECT_EQ(tally.ClosingMessage(0), "Batch complete: 0 of 0 images processed.");
    tally.Written();
    tally.Missed("/p/b.jpg", BatchMiss::LoadFailed);
    tally.Written();
    tally.Missed("/p/d.png", BatchMiss::ScriptFailed, "Line 3: Slot \"x\" not found");
    tally.Missed("/p/e.png", BatchMiss::TreatmentFailed);
    tally.Missed("/p/f.png", BatchMiss::SaveFailed, "disk full");
    EXPECT_EQ(tally.WrittenCount(), 2);
    // Seven is passed though six outcomes were reported (2 written, 4 missed): the total is not
    // worked out from the tally, and an image without an outcome is not listed.
    EXPECT_EQ(tally.ClosingMessage(7), "Batch complete: 2 of 7 images processed.\n\n"
                                       "No result was written for:\n"
                                       "b.jpg (could not be loaded)\n"
                                       "d.png (the script stopped: Line 3: Slot \"x\" not found)\n"
                                       "e.png (the effect did not finish)\n"
                                       "f.png (could not be saved: disk full)");
    // Clear has to drop the count and the misses alike, as a leftover of either would show in the
    // next message.
    tally.Clear();
    tally.Written();
    EXPECT_EQ(tally.ClosingMessage(1), "Batch complete: 1 of 1 images processed.");
}

// A translation that drops a placeholder still gives a message, not a crash.
TEST(BatchReport, TranslationsWithoutPlaceholders) {
    const QString language = GetCurrentLanguage();
    SetCurrentLanguage("de");
    BuildTranslations({"Processing image %d of %d...", "%d images selected"}, {"Working...", "%d Bilder"});
    EXPECT_EQ(BatchProgressText(1, 2), "Working...");
    EXPECT_EQ(BatchCountText(4), "4 Bilder");
    ClearTranslations();
    SetCurrentLanguage(language);
}

} // namespace
} // namespace tq
