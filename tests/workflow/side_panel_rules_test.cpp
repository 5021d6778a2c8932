// When the frame and texture panels open: the openers' rules and the left panel's
// entries in front of them.
#include "workflow/side_panel_rules.h"

#include <gtest/gtest.h>

namespace tq {
namespace {

TEST(SidePanelRules, OpenersAndEntries) {
    struct Case {
        const char* what;
        PanelOpenState state;
        bool opener, entry;
    };
    const Case cases[] = {
        {"pictures, nothing open", {true, true, false, false}, true, true},
        {"no picture", {false, false, false, false}, false, false},
        {"source only", {true, false, false, false}, true, false},
        {"another panel open", {true, true, true, false}, false, false},
        {"an effect runs", {true, true, false, true}, true, false},
    };
    for (const Case& c : cases)
        for (SidePanelKind kind : {SidePanelKind::Frame, SidePanelKind::Texture}) {
            EXPECT_EQ(OpenerOpens(kind, c.state), c.opener) << c.what;
            EXPECT_EQ(EntryOpens(kind, c.state), c.entry) << c.what;
        }
}

} // namespace
} // namespace tq
