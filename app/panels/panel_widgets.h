#pragma once
// The buttons and captions the side panels place by hand: a push button with its
// object name, place, pointing-hand cursor and theme look, and a white caption of a
// given pixel size.
#include <QRect>
#include <QString>

class QLabel;
class QPushButton;
class QWidget;

namespace tq {

// `look` (may be null) is the theme's style-lookup name for the button.
QPushButton* MakePanelButton(QWidget* parent, const char* name, const QString& text, QRect geometry, const char* look);
QLabel* MakePanelCaption(QWidget* parent, const QString& text, QRect geometry, int pixelSize);

} // namespace tq
