#pragma once
// The title strip along the top of the window (ProgramBarRect): the logo (its click
// shows the splash as the about picture), the signature, and the sun and moon that
// switch the theme. The effect side lays its progress pill and pause button over it.
#include "app/shell/rounded_rect.h"

class QLabel;
class QToolButton;

namespace tq {

class TitleBar : public RoundedRect {
    Q_OBJECT
public:
    explicit TitleBar(QWidget* parent);

    // The sun shows in the dark theme, the moon in the light one.
    void UpdateThemeIcons();
    // The sun and moon rest at 70 % opacity and show fully while hovered.
    void ThemeIconHover(QToolButton* icon, bool hovered);
    // The theme's colours for the logo and the signature.
    void Recolor(bool light);
    // The theme icon on show (the pause button is placed against it).
    QToolButton* ThemeIcon() const;

    QLabel* logo = nullptr;        // TQLogo
    QLabel* signature = nullptr;
    QToolButton* sunButton = nullptr;   // Sunsvg
    QToolButton* moonButton = nullptr;  // moonsvg

signals:
    void logoClicked();
    void themeSwitchClicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace tq
