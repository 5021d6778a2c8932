#pragma once
// The program's small code-built dialogs share one look: a dark rounded card with a
// drop shadow on a transparent, borderless window, a title bar with the title and a
// close cross, a thin separator and large rounded buttons. AdvWindow is that base;
// PauseForm the "Processing paused" dialog shown while a running effect is paused.
#include <QDialog>

class QLabel;
class QPushButton;

namespace tq {

class RectControl;

class AdvWindow : public QDialog {
    Q_OBJECT
public:
    explicit AdvWindow(QWidget* owner);
    static constexpr int kCancel = 2;  // the modal result of Esc and the close cross

    // Builds the frame for a card `width` wide; `title` is already translated.
    void InitWindow(const QString& title, double width);
    // Sets the window height for a card `height` high and applies style and theme.
    void FinishLayout(double height);
    // Esc and the close cross answer Cancel.
    void reject() override;

    QWidget* FBack = nullptr;               // the card's host: all content goes on it
    RectControl* CloseButton = nullptr;    // the close cross (answers Cancel)
    QLabel* TitleLabel = nullptr;

protected:
    // A left press on the card starts a window drag (card dimmed meanwhile).
    virtual void TitleMouseDown(QMouseEvent* event);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    double width_ = 0;
};

class PauseForm : public AdvWindow {
    Q_OBJECT
public:
    // The answers (modal results).
    enum Answer { Abort = 3, Yes = 6, Cancel = 2 };

    explicit PauseForm(QWidget* owner) : AdvWindow(owner) {}
    void Build();
    // The three buttons in their order: interrupt, save current image, resume.
    QPushButton* Buttons[3] = {nullptr, nullptr, nullptr};
};

// Creates the pause dialog owned by `owner` and builds it; does not show it.
PauseForm* CreatePauseWindow(QWidget* owner);

} // namespace tq
