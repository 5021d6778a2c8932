#pragma once
// Two one-shot commands that replace the result picture outside the effect lists:
// auto-enhance (an enhanced copy of the source; the "E" key) and the blank canvas (the
// main bar's clear button, Ctrl+N). Both work on a pool thread counted among the
// window's background jobs, so a close waits for them.
#include <QObject>

#include <cstdint>
#include <functional>

class QPushButton;
class QWidget;

namespace tq {

class EffectRunControl;
class PictureStage;
class Prompts;
struct RunState;
struct WorkPictures;

class QuickPictureCommands : public QObject {
public:
    QuickPictureCommands(QWidget* window, WorkPictures& pictures, RunState& run, PictureStage& stage,
                         EffectRunControl& runs, QPushButton& applyButton, Prompts& prompts);
    // The keys (shortcuts of the window).
    void AddKeys();

    void AutoEnhance();
    // The source's size in the chosen colour (asked first; the advanced settings'
    // canvas colour is proposed). "Apply effect" waits meanwhile.
    void BlankCanvas();
    bool EnhanceIdle() const { return enhanceIdle_; }

    // The canvas colour question (false when cancelled) and what closes the main menu.
    std::function<bool(uint32_t& colour)> askCanvasColour;
    std::function<void()> closeMenu;

private:
    QWidget* window_;
    WorkPictures& pictures_;
    RunState& run_;
    PictureStage& stage_;
    EffectRunControl& runs_;
    QPushButton& applyButton_;
    Prompts& prompts_;
    bool enhanceIdle_ = true;  // one enhancement at a time
};

} // namespace tq
