#pragma once
// The donation box, centred in the workspace: a few words on why the program is free,
// "Buy Orvek a coffee" (the maker's donation page) and "Cancel". The coffee button of the
// main bar steams for a while when the pointer enters it and on every 20th saved
// picture (the steam pauses while background work runs).
#include "app/shell/rounded_rect.h"
#include "core/coffee_steam.h"

class QLabel;
class QPushButton;
class QTimer;
class QToolButton;

namespace tq {

class Prompts;
struct RunState;

class DonationBox : public RoundedRect {
    Q_OBJECT
public:
    // The box lies over `host` (the canvas's host); the steam rises from `cup`.
    DonationBox(QWidget* host, QToolButton* cup, Prompts& prompts, const RunState& run);

    // The box with its text, centred in its host; the donation button has the focus.
    void Open();
    // The message and the donation button in the language shown now.
    void Retranslate();
    // The buttons (and the box) wide enough for their captions in every language.
    void FitEveryLanguage();
    // The donation page, and the box closes.
    void Donate();
    void Cancel();
    // A picture was saved: the saves are counted and every 20th starts the steam.
    void NoteImageSaved();
    // The steam for `ms` milliseconds (a longer request wins, a shorter one never cuts it).
    void StartSteam(int ms);
    void StopSteam();
    void SteamTick();

    QLabel* message = nullptr;
    RoundedRect* closeBox = nullptr;
    QPushButton* cancelButton = nullptr;
    QPushButton* donateButton = nullptr;
    QWidget* steam = nullptr;
    QTimer* steamTimer = nullptr;
    SteamClock steamClock;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* host_;
    QToolButton* cup_;
    Prompts& prompts_;
    const RunState& run_;
};

} // namespace tq
