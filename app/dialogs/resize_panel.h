#pragma once
// The resize panel (`ResizePanel`): width and height in pixels and in percent of the
// picture's size, with an aspect lock. It resizes nothing itself: OK hands the
// chosen size to OnConfirm; Cancel, the close cross and Esc fire OnCancel. Enter
// confirms (or cancels when the Cancel button has the focus); Tab walks the boxes,
// the lock and the buttons in a fixed order.
#include "workspace/resize_sizes.h"

#include <QWidget>

#include <functional>

class QCheckBox;
class QDoubleSpinBox;
class QPushButton;

namespace tq {

class ResizePanel : public QWidget {
    Q_OBJECT
public:
    explicit ResizePanel(QWidget* parent = nullptr);

    void SetInitialSize(int width, int height);
    // Focuses the width-percent box with its text selected (typing replaces it).
    void FocusPercentBox();
    void OKButtonClick();
    void CancelButtonClick();

    std::function<void(ResizePanel* sender, int newWidth, int newHeight)> OnConfirm;
    std::function<void(ResizePanel* sender)> OnCancel;

    QDoubleSpinBox *widthBox = nullptr, *heightBox = nullptr, *widthPercentBox = nullptr, *heightPercentBox = nullptr;
    QCheckBox* chkLockAspectRatio = nullptr;
    QPushButton *CancelButton = nullptr, *OKButton = nullptr, *CloseBtn = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    QDoubleSpinBox* Box(ResizeBox box) const;
    // Writes the model's values into the boxes without feeding them back.
    void ShowSizes();
    void BoxEdited(ResizeBox box, double value);

    ResizeSizes FSizes;
    bool FUpdating = false;
};

} // namespace tq
