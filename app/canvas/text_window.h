#pragma once
// The text tool's floating window: the text edit, the family list, size, bold and
// italic, the colour with its popup, the pipette, the drop-shadow switch, "Load
// watermark...", Cancel and "Apply text/watermark". It holds no overlay state: the text
// tool wires the controls (text_tool.h). It is moved by dragging its body,
// 75 % opaque meanwhile.
#include "workspace/caret_pulse.h"

#include <QWidget>

#include <memory>

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;

namespace tq {

class HsbColorPanel;
class TextEditLook;
class PipetteButton;

// The colour bar under the "A" icon: white at the opacity of the caret pulse.
class PulseBar : public QWidget {
public:
    explicit PulseBar(QWidget* parent);
    double Opacity() const { return FOpacity; }
    void SetOpacity(double opacity);
    // The pulse: a fresh start from an invisible bar, and one timer tick.
    void StartPulse();
    void PulseTick();
    CaretPulse Pulse;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double FOpacity = 0;
};

class TextWindow : public QWidget {
    Q_OBJECT
public:
    explicit TextWindow(QWidget* parent);
    ~TextWindow() override;

    QLabel* AddTextTitleLabel = nullptr;
    QPushButton* TextCloseBtn = nullptr;
    QLineEdit* TextToolEdit = nullptr;
    // The edit's font and colour, and its prompt fitted to the edit.
    std::unique_ptr<TextEditLook> editLook;
    QListWidget* FontListBox = nullptr;
    QDoubleSpinBox* fontSizeBox = nullptr;
    QPushButton *smallerlabel = nullptr, *Largerlabel = nullptr;
    QToolButton *Bold = nullptr, *Italic = nullptr, *FontColor = nullptr;
    PulseBar* caretPulseBar = nullptr;
    PipetteButton* FTextPipette = nullptr;
    QCheckBox* ShadowCheckBox = nullptr;
    QPushButton *LoadWatermarkBtn = nullptr, *CancelTextButton = nullptr, *ApplyTextButton = nullptr;
    QWidget* FontColorRect = nullptr;
    HsbColorPanel* colourPanel = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool FIsDraggingTextWindow = false;
    QPointF FTextWindowLastPos;
};

} // namespace tq
