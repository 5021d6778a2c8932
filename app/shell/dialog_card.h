#pragma once
// The program's small code-built dialogs share one look: a dark rounded card with a
// drop shadow on a transparent, borderless window, a title bar with the title and a
// close cross, a thin separator and large rounded buttons: DialogCard.
#include <QDialog>

class QLabel;

namespace tq {

class RoundedRect;

class DialogCard : public QDialog {
    Q_OBJECT
public:
    explicit DialogCard(QWidget* owner);
    static constexpr int kCancel = 2;  // the modal result of Esc and the close cross

    // Builds the frame for a card `width` wide; `title` is already translated.
    void InitWindow(const QString& title, double width);
    // Sets the window height for a card `height` high and applies style and theme.
    void FinishLayout(double height);
    // Esc and the close cross answer Cancel.
    void reject() override;

    QWidget* FBack = nullptr;               // the card's host: all content goes on it
    RoundedRect* CloseButton = nullptr;    // the close cross (answers Cancel)
    QLabel* TitleLabel = nullptr;

protected:
    // A left press on the card starts a window drag (card dimmed meanwhile).
    virtual void TitleMouseDown(QMouseEvent* event);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    double width_ = 0;
};

} // namespace tq
