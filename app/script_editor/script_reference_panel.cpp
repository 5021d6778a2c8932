/*
 * Draws a rounded panel holding the reference text, and turns mouse positions in that text into
 * jumps between its lines. The builder supplies both the text and the index words as line and
 * column positions, so those positions hold only while the box contains exactly the built text.
 * The event filter passes a press to HotspotAt and its target to JumpToLine, while scroll bar
 * changes drive the arrow button. The shadow is a separate sibling widget, which the move, resize,
 * show and hide events keep in step with the panel.
 */
#include "app/script_editor/script_reference_panel.h"

#include "app/script_editor/script_reference_highlighter.h"
#include "app/shell/rounded_rect.h"
#include "app/shell/theme.h"
#include "core/theme_colors.h"
#include "core/translation.h"
#include "scripting/script_reference_line_class.h"

#include <QAbstractButton>
#include <QAbstractTextDocumentLayout>
#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>

namespace tq {

namespace {

constexpr QSize kPanelSize(614, 672);
constexpr QRect kTextGeometry(8, 8, 600, 585);
constexpr QRect kCloseGeometry(203, 617, 200, 33);
// Ends at x 588 and y 584, inside the text box, which reaches 608 and 593; the button therefore
// lies over the text and is raised to stay on top.
constexpr QRect kScrollTopGeometry(544, 540, 44, 44);
constexpr int kCornerRadius = 15;
constexpr AlphaColor kDarkFill = 0xFF1E293Bu;
// Not the colour painted: ApplyTheme passes it through DarkenColor, while the dark fill is used as
// it is.
constexpr AlphaColor kLightFillDesign = 0xFFF4F6FAu;

// The round button with a white up-arrow that scrolls the reference back to the top.
class ScrollTopArrow : public QAbstractButton {
public:
    explicit ScrollTopArrow(QWidget* parent) : QAbstractButton(parent) {
        setObjectName(QStringLiteral("scriptReferenceScrollTop"));
        setCursor(Qt::PointingHandCursor);
        // A click leaves the keyboard focus where it was.
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(0xCC475569u));
        p.drawEllipse(QRectF(rect()));
        // The arrow is drawn in a 20 x 20 box at the circle's centre.
        QPainterPath arrow;
        arrow.moveTo(10, 2);
        arrow.lineTo(18, 10);
        arrow.lineTo(13, 10);
        arrow.lineTo(13, 18);
        arrow.lineTo(7, 18);
        arrow.lineTo(7, 10);
        arrow.lineTo(2, 10);
        arrow.closeSubpath();
        // In the 44 pixel button the offset is (44 - 20) / 2 = 12, so the arrow's tip at (10, 2)
        // lands at (22, 14).
        p.translate((width() - 20) / 2.0, (height() - 20) / 2.0);
        p.setBrush(Qt::white);
        p.drawPath(arrow);
    }
};

QFont ReferenceFont() {
    QFont font(QStringLiteral("Liberation Mono"));
    // Asks for another monospaced font where the named family is not installed.
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    font.setPixelSize(16);
    return font;
}

} // namespace

ScriptReferencePanel::ScriptReferencePanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("scriptReferencePanel"));
    // Its colours are the editor's own, set by ApplyTheme, not the window's pairs.
    setProperty(kThemeSkipProperty, true);
    // The widget is still hidden, so Qt holds the resize event back until it is shown; resizeEvent
    // uses shadow_, which does not exist yet.
    resize(kPanelSize);

    // The parent owns the shadow. A graphics effect renders its widget together with the children,
    // so a separate widget keeps the panel's text out of it.
    shadow_ = new RoundedRect(parent, QStringLiteral("scriptReferenceShadow"));
    shadow_->setProperty(kThemeSkipProperty, true);
    shadow_->setAttribute(Qt::WA_TransparentForMouseEvents);
    shadow_->cornerRadius = kCornerRadius;
    auto* drop = new QGraphicsDropShadowEffect(shadow_);
    drop->setOffset(2.1, 2.1);  // 3 pixels at 45 degrees
    drop->setBlurRadius(10);
    drop->setColor(QColor(0, 0, 0, 153));
    shadow_->setGraphicsEffect(drop);
    shadow_->hide();

    text = new QPlainTextEdit(this);
    text->setObjectName(QStringLiteral("scriptReferenceText"));
    text->setGeometry(kTextGeometry);
    text->setReadOnly(true);
    // Without wrapping each document line takes one row, so scroll bar values equal line numbers;
    // JumpToLine and ScrolledPixels rely on this.
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    text->setFont(ReferenceFont());
    text->setFrameShape(QFrame::NoFrame);
    text->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; border: none; }"
                                       "QAbstractScrollArea::corner { background: transparent; border: none; }"));
    text->viewport()->setAutoFillBackground(false);
    // Without tracking, move events arrive only while a button is held and the cursor would not
    // change over an index word.
    text->viewport()->setMouseTracking(true);
    // A scroll area receives its mouse events on the viewport, not on the text box itself.
    text->viewport()->installEventFilter(this);

    closeButton = new QPushButton(Translate(QStringLiteral("Close")), this);
    closeButton->setObjectName(QStringLiteral("scriptReferenceCloseButton"));
    closeButton->setGeometry(kCloseGeometry);
    closeButton->setCursor(Qt::PointingHandCursor);
    connect(closeButton, &QPushButton::clicked, this, &QWidget::hide);

    scrollTopButton = new ScrollTopArrow(this);
    scrollTopButton->setGeometry(kScrollTopGeometry);
    scrollTopButton->hide();
    connect(scrollTopButton, &QAbstractButton::clicked, this, &ScriptReferencePanel::ScrollToTop);
    connect(text->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &ScriptReferencePanel::UpdateScrollTopButton);

    // Needs shadow_ and text to exist. The highlighter is still null here; Build creates it later
    // from the light_ value stored by this call.
    ApplyTheme(IsLightTheme());
    hide();
}

void ScriptReferencePanel::Build() {
    reference_ = ScriptReferenceBuilder::BuildDefault();
    // Coloured as the text goes in.
    if (!highlighter_) highlighter_ = new ScriptReferenceHighlighter(text->document(), !light_);
    text->setPlainText(reference_.Text());
    text->moveCursor(QTextCursor::Start);
    built_ = true;
}

void ScriptReferencePanel::Toggle() {
    if (isVisible())
        hide();
    else
        Open();
}

void ScriptReferencePanel::Open() {
    // The text is built once; later openings keep its scroll position and caret.
    if (!built_) Build();
    show();
    raise();
    scrollTopButton->raise();
}

void ScriptReferencePanel::ApplyTheme(bool light) {
    light_ = light;
    fill_ = ToQColor(light ? DarkenColor(kLightFillDesign) : kDarkFill);
    shadow_->SetFillColor(fill_);
    // Lines the highlighter leaves alone (blank ones) and the caret take the text colour.
    QPalette palette = text->palette();
    // The style function takes a dark flag, hence the inverted argument.
    palette.setColor(QPalette::Text,
                     QColor::fromRgb(ReferenceLineStyleFor(ReferenceLineClass::Normal, !light).Color));
    text->setPalette(palette);
    if (highlighter_) highlighter_->SetDarkTheme(!light);
    update();
}

// For a scroll area, pass its viewport, since the presses arrive there. A null widget is ignored.
void ScriptReferencePanel::HideOnPressIn(QWidget* widget) {
    if (widget) widget->installEventFilter(this);
}

bool ScriptReferencePanel::JumpToLine(int line) {
    // With 300 lines, 0 to 299 are accepted.
    if (!built_ || line < 0 || line >= text->document()->blockCount()) return false;
    QTextCursor caret(text->document()->findBlockByNumber(line));
    // The caret is set first because that may scroll by itself, just far enough to show it; the
    // scroll bar values set afterwards decide the final position.
    text->setTextCursor(caret);
    // One scroll step is one line: the line's number on the bar puts it on top.
    text->verticalScrollBar()->setValue(line);
    text->horizontalScrollBar()->setValue(0);
    return true;
}

// Measures the caret rectangles before and after the word, in viewport coordinates, so the answer
// changes with scrolling. With carets at x 50 and 98 the result starts at 49 and is 98 - 50 + 2 =
// 50 wide.
QRect ScriptReferencePanel::HotspotRect(int index) const {
    const auto& spots = reference_.Hotspots();
    if (!built_ || index < 0 || index >= int(spots.size())) return {};
    const ReferenceIndexHotspot& spot = spots[size_t(index)];
    const QTextBlock block = text->document()->findBlockByNumber(spot.LineIndex);
    if (!block.isValid()) return {};
    QTextCursor at(block);
    at.setPosition(block.position() + spot.StartCol);
    const QRect start = text->cursorRect(at);
    at.setPosition(block.position() + spot.StartCol + spot.Len);
    const QRect end = text->cursorRect(at);
    return QRect(start.left() - 1, start.top(), end.left() - start.left() + 2, start.height());
}

int ScriptReferencePanel::HotspotAt(QPoint viewportPos) const {
    if (!built_) return -1;
    // Only the words of the line under the point are laid out where the point is.
    const int line = text->cursorForPosition(viewportPos).blockNumber();
    const auto& spots = reference_.Hotspots();
    for (size_t i = 0; i < spots.size(); ++i) {
        // A negative target marks a word with no line to jump to, which gets neither pointer
        // cursor nor click.
        if (spots[i].LineIndex != line || spots[i].TargetLine < 0) continue;
        // The cursor lookup returns the nearest text position even for a point past the line's
        // end, so the rectangle makes the final decision.
        if (HotspotRect(int(i)).contains(viewportPos)) return int(i);
    }
    return -1;
}

int ScriptReferencePanel::ScrolledPixels() const {
    const int first = text->verticalScrollBar()->value();
    QAbstractTextDocumentLayout* layout = text->document()->documentLayout();
    double pixels = 0;
    for (QTextBlock b = text->document()->firstBlock(); b.isValid() && b.blockNumber() < first; b = b.next())
        pixels += layout->blockBoundingRect(b).height();
    return int(pixels);
}

void ScriptReferencePanel::ScrollToTop() {
    text->verticalScrollBar()->setValue(0);
    text->horizontalScrollBar()->setValue(0);
    // Hidden explicitly, because a bar already at 0 emits no change signal.
    scrollTopButton->hide();
}

void ScriptReferencePanel::UpdateScrollTopButton() {
    const bool show = ScrolledPixels() > kScrollTopThreshold;
    scrollTopButton->setVisible(show);
    if (show) scrollTopButton->raise();
}

void ScriptReferencePanel::PlaceShadow() {
    // Panel and shadow share a parent, so the geometry carries over unchanged and stackUnder,
    // which works on siblings, is valid.
    shadow_->setGeometry(geometry());
    shadow_->stackUnder(this);
}

void ScriptReferencePanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fill_);
    p.drawRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
}

void ScriptReferencePanel::moveEvent(QMoveEvent*) { PlaceShadow(); }

void ScriptReferencePanel::resizeEvent(QResizeEvent*) { PlaceShadow(); }

void ScriptReferencePanel::showEvent(QShowEvent*) {
    PlaceShadow();
    shadow_->show();
}

void ScriptReferencePanel::hideEvent(QHideEvent*) { shadow_->hide(); }

// Serves two kinds of watched object: the reference's own viewport, for index words, and the
// widgets given to HideOnPressIn, where a left press closes the panel.
bool ScriptReferencePanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == text->viewport()) {
        switch (event->type()) {
        case QEvent::MouseMove: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            text->viewport()->setCursor(HotspotAt(mouse->position().toPoint()) >= 0 ? Qt::PointingHandCursor
                                                                                     : Qt::IBeamCursor);
            break;
        }
        case QEvent::MouseButtonPress:
        // The second press of a quick pair arrives as a double click; left to the text box it
        // would select a word.
        case QEvent::MouseButtonDblClick: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton) break;
            const int spot = HotspotAt(mouse->position().toPoint());
            if (spot < 0) break;
            JumpToLine(reference_.Hotspots()[size_t(spot)].TargetLine);
            // Swallows the press, otherwise the text box would move the caret from the target line
            // to the clicked spot.
            return true;
        }
        default: break;
        }
        return false;
    }
    // A click in the script text closes the reference.
    if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
        isVisible())
        hide();
    // The press goes on to its widget, so the click that closes the panel also acts there.
    return false;
}

} // namespace tq
