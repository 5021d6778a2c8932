#pragma once
// The main bar's status notices: a short text beside the buttons that fades after a
// few seconds. A notice the user asked for (a manual update check) shows bold in the
// accent colour and pops: 1.8 times larger, springing back over 1.2 s.
#include <QString>

class QLabel;

namespace tq {

// Shows `text` (already translated) in `label`; a newer notice replaces one still fading.
void ShowFadingNotice(QLabel* label, const QString& text, bool asked);

} // namespace tq
