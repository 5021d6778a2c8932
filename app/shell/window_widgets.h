#pragma once
// The small builders every part of the window uses: its labels and its icon buttons,
// and the icon colours those buttons take while the pointer is over them.
#include <QString>

#include <cstdint>

class QLabel;
class QPushButton;
class QRect;
class QScrollArea;
class QToolButton;
class QWidget;

namespace tq {

// A label in `pixelSize` pixels and the design colour `colour` (0xAARRGGBB).
QLabel* MakeLabel(QWidget* parent, const QString& name, const QString& text, int pixelSize, uint32_t colour,
                  bool bold = false);
// A flat 34 x 34 button showing line icon `icon` 22 units square; `hint` (English) is
// its translated tooltip when not empty. Tab reaches it.
QToolButton* MakeIconButton(QWidget* parent, const QString& name, const QString& icon, const QString& hint);
// Draws the button's icon again in `argb`.
void SetIconColor(QToolButton* button, uint32_t argb);
// The button's icon turns `hoverColour` while the pointer is over it and takes the
// theme's text colour again when it leaves.
void UseIconHover(QToolButton* button, uint32_t hoverColour = 0xFFFFFFFFu);
// A rounded push button of the window's cards (update box, donation box) at
// `geometry`, in the primary or the ordinary button style, with a soft shadow.
QPushButton* MakeCardButton(QWidget* parent, const QString& name, const QString& text, QRect geometry, bool primary);
// The colour of an undo or redo icon: the text colour when a step is possible, dimmed
// otherwise.
uint32_t StepIconColor(bool enabled);
// A side panel's scroll area named `name`: no frame, no scroll bars (the scroll cues
// page it), see-through; it holds a see-through `content` named `contentName`.
QScrollArea* MakePanelScroll(QWidget* parent, const QString& name, const QString& contentName, QWidget*& content);

} // namespace tq
