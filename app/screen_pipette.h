#pragma once
// The screen colour pipette: a small square button beside a colour field. A click
// freezes the screen, covers every screen with a full-screen grab window showing that
// picture and a magnifier at the pointer; a left click takes the colour under the
// pointer, Esc or any other button cancels. Available where the program can read the
// screen (X11); elsewhere (Wayland, offscreen) no button is made.
#include "app/main_window.h"
#include "core/advanced_settings.h"
#include "core/theme_colors.h"

#include <QPixmap>
#include <QPointer>

#include <functional>
#include <optional>
#include <vector>

namespace tq {

class TPipetteOverlay;

// True when the platform lets the program read screen pixels (X11).
bool ColorSamplerAvailable();

// One pick: a grab window per screen over frozen copies of the screens. `done` is told
// the colour (opaque) or nothing when cancelled; it runs once, on the main thread.
class TScreenSampler : public QObject {
    Q_OBJECT
public:
    // `host` is the window the pick starts from: the grab windows belong to it, so a
    // modal dialog does not block them.
    TScreenSampler(QWidget* host, std::function<void(std::optional<TAlphaColor>)> done);
    ~TScreenSampler() override;
    void Show();
    // Ends the pick (from the grab windows).
    void Finish(std::optional<TAlphaColor> colour);
    const std::vector<QPointer<QWidget>>& Overlays() const { return overlays_; }

private:
    QPointer<QWidget> host_;
    std::function<void(std::optional<TAlphaColor>)> done_;
    std::vector<QPointer<QWidget>> overlays_;  // one grab window per screen (children of the host)
    bool finished_ = false;
};

class TPipetteButton : public TRectControl {
    Q_OBJECT
public:
    TPipetteButton(QWidget* parent, std::function<TAlphaColor()> get, std::function<void(TAlphaColor)> set, bool live);
    ~TPipetteButton() override;

    // Icon tint and outline colour (0 hides the outline). During a pick the outline
    // colour is only remembered and shown when the pick ends.
    void SetColors(TAlphaColor iconColor, TAlphaColor backColor);
    bool Picking() const { return false; }
    // The pick in progress, or null.
    TScreenSampler* Sampler() const { return FSampler; }
    // Told true when a pick starts and false when it ends.
    std::function<void(bool)> OnPick;

    // Starts a pick (what a click does); nothing while one is open.
    void PipetteButtonClick();

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void PipettePicked(std::optional<TAlphaColor> colour);
    std::function<TAlphaColor()> FGet;
    std::function<void(TAlphaColor)> FSet;
    bool FLive = false;
    TAlphaColor FIconColor = 0xFFD5D5D5;
    TAlphaColor FBackColor = 0;
    TScreenSampler* FSampler = nullptr;
};

// The button at (x, y) in `parent`, `size` square; null when ColorSamplerAvailable()
// is false (callers then lay out their fields without it).
TPipetteButton* CreatePipetteButton(QWidget* parent, int x, int y, int size, std::function<TAlphaColor()> get,
                                    std::function<void(TAlphaColor)> set, bool live = false);

// Tests: pretend the platform can or cannot sample (nullopt: ask the platform).
void SetColorSamplerAvailableForTesting(std::optional<bool> available);

} // namespace tq
