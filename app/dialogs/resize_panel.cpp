// The resize panel: four number boxes that follow one another, the aspect lock, OK
// and Cancel.
#include "app/dialogs/resize_panel.h"

#include "app/shell/theme.h"
#include "app/shell/ui_translation.h"
#include "core/translation.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

namespace tq {

namespace {

// With no decimals the box rounds what it is given, so value() is a whole number. The maximum is
// set explicitly because a double spin box otherwise stops at 99.99.
QDoubleSpinBox* MakeBox(QWidget* parent, const char* name, QRect geometry, double maximum, const char* suffix) {
    auto* box = new QDoubleSpinBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setGeometry(geometry);
    box->setRange(0, maximum);
    box->setDecimals(0);
    box->setButtonSymbols(QAbstractSpinBox::NoButtons);
    box->setSuffix(QString::fromLatin1(suffix));
    // Every keystroke counts: the other boxes follow while typing.
    box->setKeyboardTracking(true);
    return box;
}

} // namespace

ResizePanel::ResizePanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("resizePanel"));
    setFixedSize(342, 189);
    FitTextsWhenShown(this);
    setProperty("fillColor", QColor(0x11, 0x18, 0x27));
    auto* width = new QLabel(Translate(QStringLiteral("Width")), this);
    width->setGeometry(45, 29, 89, 17);
    auto* height = new QLabel(Translate(QStringLiteral("Height")), this);
    height->setGeometry(45, 59, 89, 17);
    for (QLabel* l : {width, height}) l->setStyleSheet(QStringLiteral("color: #FFFFFF;"));
    widthBox = MakeBox(this, "widthBox", QRect(112, 27, 90, 24), ResizeSizes::kMaxPixels, "");
    widthPercentBox = MakeBox(this, "widthPercentBox", QRect(212, 27, 70, 24), ResizeSizes::kMaxPercent, " %");
    heightBox = MakeBox(this, "heightBox", QRect(112, 54, 90, 24), ResizeSizes::kMaxPixels, "");
    heightPercentBox = MakeBox(this, "heightPercentBox", QRect(212, 54, 70, 24), ResizeSizes::kMaxPercent, " %");
    chkLockAspectRatio = new QCheckBox(Translate(QStringLiteral("Lock Aspect Ratio")), this);
    chkLockAspectRatio->setObjectName(QStringLiteral("chkLockAspectRatio"));
    chkLockAspectRatio->setGeometry(45, 94, 252, 19);
    // Set before the toggled signal is connected, so the lock starts on without an edit being sent
    // to the sizes, which have no initial size yet.
    chkLockAspectRatio->setChecked(true);
    CancelButton = new QPushButton(Translate(QStringLiteral("Cancel")), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    CancelButton->setGeometry(63, 132, 90, 37);
    CancelButton->setProperty(kStyleLookupProperty, QStringLiteral("ghostbuttonstyle"));
    OKButton = new QPushButton(Translate(QStringLiteral("OK")), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setGeometry(177, 132, 120, 37);
    OKButton->setProperty(kStyleLookupProperty, QStringLiteral("primarybuttonstyle"));
    CloseBtn = new QPushButton(QStringLiteral("\u00D7"), this);
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
    CloseBtn->setGeometry(308, 8, 26, 26);
    // Keeps a click on the cross from taking the focus from a number box, and matches the Tab
    // ring, which leaves the cross out.
    CloseBtn->setFocusPolicy(Qt::NoFocus);
    CloseBtn->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: #FFFFFF; "
                                           "font-size: 20px; border-radius: 6px; padding: 0; }"
                                           "QPushButton:hover { background: #FF0000; color: #FFFFFF; }"));
    for (QPushButton* b : {CancelButton, OKButton, CloseBtn}) b->setCursor(Qt::PointingHandCursor);
    setTabOrder(widthBox, widthPercentBox);
    setTabOrder(widthPercentBox, heightBox);
    setTabOrder(heightBox, heightPercentBox);
    setTabOrder(heightPercentBox, chkLockAspectRatio);
    setTabOrder(chkLockAspectRatio, CancelButton);
    setTabOrder(CancelButton, OKButton);

    // Each connection captures its own copy of b, which tells BoxEdited which of the four values
    // the user changed.
    for (ResizeBox b : {ResizeBox::Width, ResizeBox::WidthPercent, ResizeBox::Height, ResizeBox::HeightPercent})
        connect(Box(b), &QDoubleSpinBox::valueChanged, this, [this, b](double v) { BoxEdited(b, v); });
    connect(chkLockAspectRatio, &QCheckBox::toggled, this, [this](bool locked) {
        // Locking: the height and both percentages follow the width.
        if (locked) BoxEdited(ResizeBox::Width, widthBox->value());
    });
    connect(OKButton, &QPushButton::clicked, this, &ResizePanel::OKButtonClick);
    connect(CancelButton, &QPushButton::clicked, this, &ResizePanel::CancelButtonClick);
    connect(CloseBtn, &QPushButton::clicked, this, &ResizePanel::CancelButtonClick);
}

QDoubleSpinBox* ResizePanel::Box(ResizeBox box) const {
    switch (box) {
        case ResizeBox::Width: return widthBox;
        case ResizeBox::WidthPercent: return widthPercentBox;
        case ResizeBox::Height: return heightBox;
        case ResizeBox::HeightPercent: return heightPercentBox;
    }
    // Reached only with a value outside the enum; the callers use the pointer without testing it.
    return widthBox;
}

void ResizePanel::SetInitialSize(int width, int height) {
    FSizes.SetInitialSize(width, height);
    ShowSizes();
}

// Writes the model's values into the boxes. Each setValue emits valueChanged and thus calls
// BoxEdited, which returns at once while FUpdating is set; without the flag, a height filled in by
// the program would count as the user's edit and change the width in turn.
void ResizePanel::ShowSizes() {
    FUpdating = true;
    for (ResizeBox b : {ResizeBox::Width, ResizeBox::WidthPercent, ResizeBox::Height, ResizeBox::HeightPercent}) {
        // A box being typed in keeps its text; the others show the model.
        QDoubleSpinBox* box = Box(b);
        if (box->value() != FSizes.Value(b)) box->setValue(FSizes.Value(b));
    }
    FUpdating = false;
}

// The only way from a box to the model: the edited value goes in together with the lock's state,
// and ShowSizes brings the resulting values back to all four boxes.
void ResizePanel::BoxEdited(ResizeBox box, double value) {
    if (FUpdating) return;
    FSizes.Edit(box, value, chkLockAspectRatio->isChecked());
    ShowSizes();
}

void ResizePanel::FocusPercentBox() {
    widthPercentBox->setFocus();
    // The selection waits for the next turn of the event loop, so that focus handling still under
    // way cannot undo it. The box is the timer's context, so nothing runs if it is deleted before
    // then.
    QTimer::singleShot(0, widthPercentBox, [box = widthPercentBox] { box->selectAll(); });
}

// Passes on what the boxes show; they hold whole numbers, so the casts cut nothing off. The panel
// does not close itself: that is left to OnConfirm, as it is to OnCancel.
void ResizePanel::OKButtonClick() {
    if (OnConfirm) OnConfirm(this, int(widthBox->value()), int(heightBox->value()));
}

void ResizePanel::CancelButtonClick() {
    if (OnCancel) OnCancel(this);
}

void ResizePanel::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Enter confirms from a number box or the lock too; only with the focus on "Cancel"
            // does it cancel.
            if (focusWidget() == CancelButton) {
                CancelButtonClick();
            } else {
                // The box's text as typed counts.
                if (auto* box = qobject_cast<QDoubleSpinBox*>(focusWidget())) box->interpretText();
                OKButtonClick();
            }
            event->accept();
            return;
        case Qt::Key_Escape:
            CancelButtonClick();
            event->accept();
            return;
        default: QWidget::keyPressEvent(event);
    }
}

bool ResizePanel::focusNextPrevChild(bool next) {
    // Tab stays inside the panel: from the last control to the first and back.
    const QList<QWidget*> order{widthBox, widthPercentBox, heightBox, heightPercentBox, chkLockAspectRatio, CancelButton, OKButton};
    QWidget* now = focusWidget();
    while (now && !order.contains(now) && now != this) now = now->parentWidget();
    // The focus may lie on a child of a control, so the search has climbed to the nearest parent
    // in the ring. If there is none, at is -1: Tab then goes to the first control and Shift+Tab to
    // the last.
    const int at = order.indexOf(now);
    const int n = int(order.size());
    // With 7 controls, Tab on "OK" (6) goes to 0 and Shift+Tab on the width (0) goes to 6.
    const int to = next ? (at < 0 || at == n - 1 ? 0 : at + 1) : (at <= 0 ? n - 1 : at - 1);
    order[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    // Reports the key as handled, so Qt does not look for a next widget outside the panel.
    return true;
}

void ResizePanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // Read at each paint, so a changed "fillColor" shows at the next repaint; the constant serves
    // when the property has been removed.
    p.setBrush(property("fillColor").isValid() ? property("fillColor").value<QColor>() : QColor(0x11, 0x18, 0x27));
    p.drawRoundedRect(rect(), 15, 15);
}

} // namespace tq
