#pragma once
// The update check and its box: the version file is fetched from the maker's site on a
// pool thread; a newer version shows the box (centred over the window) with a link to
// the site, anything else a fading notice (what `notice` is told).
#include "app/shell/rounded_rect.h"
#include "core/update_check.h"

#include <functional>

class QLabel;
class QPushButton;

namespace tq {

class Prompts;
struct RunState;

class UpdateBox : public RoundedRect {
    Q_OBJECT
public:
    UpdateBox(QWidget* window, Prompts& prompts, const RunState& run);

    // Starts a check (manual: asked for by the user); the answer comes back queued.
    void Check(bool manual);
    // The answer of a check: the box for a newer version, otherwise the notice.
    void Show(const UpdateCheckOutcome& outcome, bool manual);

    // Starts a check; the start-up's silent check and the menu go through it (tests
    // replace it).
    std::function<void(bool manual)> startCheck;
    // Fetches the version file (on a pool thread); tests replace it.
    VersionFetcher fetcher;

    QLabel* message = nullptr;
    QPushButton* cancelButton = nullptr;
    QPushButton* visitButton = nullptr;  // the maker's site

signals:
    void notice(const QString& text, bool manual);

private:
    QWidget* window_;
    Prompts& prompts_;
    const RunState& run_;
};

} // namespace tq
