#pragma once
// The label-scrolling entry points. Long texts are never scrolled: the set-ups only
// run their teardowns, and the teardowns find no scrolling state; some write a line to
// the debug log.
namespace tq {

void SetupMenuMarquee();
void TeardownMenuMarquee();
void SetupUILabelMarquee();
void TeardownUILabelMarquee();
void SetupExpanderMarquee();
void TeardownExpanderMarquee();
void TeardownCoffeeBtnMarquee();

} // namespace tq
