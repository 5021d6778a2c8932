#pragma once
// The screen colour pipette: a small square button beside a colour field. A click
// freezes the screen, covers every screen with a full-screen grab window showing that
// picture and a magnifier at the pointer; a left click takes the colour under the
// pointer, Esc or any other button cancels. Available where the program can read the
// screen (X11); elsewhere (Wayland, offscreen) no button is made.
#include "app/shell/rounded_rect.h"
#include "core/advanced_settings.h"
#include "core/theme_colors.h"

#include <QPixmap>
#include <QPointer>

#include <functional>
#include <optional>
#include <vector>

namespace tq {

class PipetteOverlay;

// True when the platform lets the program read screen pixels (X11).
bool ColorSamplerAvailable();

// One pick: a grab window per screen over frozen copies of the screens. `done` is told
// the colour (opaque) or nothing when cancelled; it runs once, on the main thread.
class ScreenSampler : public QObject {
    Q_OBJECT
public:
    // `host` is the window the pick starts from: the grab windows belong to it, so a
    // modal dialog does not block them.
    ScreenSampler(QWidget* host, std::function<void(std::optional<AlphaColor>)> done);
    ~ScreenSampler() override;
    void Show();
    // Ends the pick (from the grab windows).
    void Finish(std::optional<AlphaColor> colour);
    const std::vector<QPointer<QWidget>>& Overlays() const { return overlays_; }

private:
    QPointer<QWidget> host_;
    std::function<void(std::optional<AlphaColor>)> done_;
    std::vector<QPointer<QWidget>> overlays_;  // one grab window per screen (children of the host)
    bool finished_ = false;
};

class PipetteButton : public RoundedRect {
    Q_OBJECT
public:
    PipetteButton(QWidget* parent, std::function<AlphaColor()> get, std::function<void(AlphaColor)> set, bool live);
    ~PipetteButton() override;

    // Icon tint and outline colour (0 hides the outline). During a pick the outline
    // colour is only remembered and shown when the pick ends.
    void SetColors(AlphaColor iconColor, AlphaColor backColor);
    bool Picking() const { return false; }
    // The pick in progress, or null.
    ScreenSampler* Sampler() const { return FSampler; }
    // Told true when a pick starts and false when it ends.
    std::function<void(bool)> OnPick;

    // Starts a pick (what a click does); nothing while one is open.
    void PipetteButtonClick();

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void PipettePicked(std::optional<AlphaColor> colour);
    std::function<AlphaColor()> FGet;
    std::function<void(AlphaColor)> FSet;
    bool FLive = false;
    AlphaColor FIconColor = 0xFFD5D5D5;
    AlphaColor FBackColor = 0;
    ScreenSampler* FSampler = nullptr;
};

// The button at (x, y) in `parent`, `size` square; null when ColorSamplerAvailable()
// is false (callers then lay out their fields without it).
PipetteButton* CreatePipetteButton(QWidget* parent, int x, int y, int size, std::function<AlphaColor()> get,
                                    std::function<void(AlphaColor)> set, bool live = false);

// Tests: pretend the platform can or cannot sample (nullopt: ask the platform).
void SetColorSamplerAvailableForTesting(std::optional<bool> available);

} // namespace tq
