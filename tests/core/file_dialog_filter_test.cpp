// The "description|patterns|..." filters as Qt's file dialogs take them.
#include "core/file_dialog_filter.h"

#include <gtest/gtest.h>

namespace tq {
namespace {

TEST(QtFileDialogFilter, PairsBecomeDescriptionsWithTheirPatterns) {
    struct Case {
        const char* given;
        const char* expected;
    };
    const Case cases[] = {
        {"Image files|*.jpg;*.jpeg;*.png|All files|*.*", "Image files (*.jpg *.jpeg *.png);;All files (*)"},
        // A description that names its patterns already does not get them twice.
        {"Tintoramique parameters (*.tqk)|*.tqk|All files (*.*)|*.*",
         "Tintoramique parameters (*.tqk);;All files (*)"},
        {"JPEG image (*.jpg)|*.jpg", "JPEG image (*.jpg)"},
        // Brackets that are not patterns stay in the description.
        {"Pictures (old)|*.bmp", "Pictures (old) (*.bmp)"},
        // Blanks and empty pieces between the patterns are dropped.
        {"Mixed| *.a ;;*.b |", "Mixed (*.a *.b)"},
        {"No patterns", "No patterns (*)"},
        {"PDF|*.pdf", "PDF (*.pdf)"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QtFileDialogFilter(QString::fromUtf8(c.given)), QString::fromUtf8(c.expected)) << c.given;
}

} // namespace
} // namespace tq
