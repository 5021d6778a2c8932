/*
 * Builds a small widget tree out of the kinds of colour holders the theme deals with (dynamic
 * properties, style sheets, palettes, a pixmap) and sends it through theme switches. The tree is
 * compared in two ways: as text listing the colours each widget holds, and as rendered pixels. A
 * full switch takes two steps in a fixed order, first SwitchTheme over the roots and then the
 * tree's own AfterSwitch for the frame and the signature. Theme mode and application style outlive
 * a test, so the tests that change the mode put it back to dark. The later tests call the sheet,
 * palette and signature mappings directly, without the tree.
 */
#include "app/shell/theme.h"

#include "core/settings.h"
#include "core/theme_colors.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tq {
namespace {

// A drawn rounded rectangle that keeps its colours in dynamic properties, as the
// window's plates do.
class PlateWidget : public QWidget {
public:
    // A stroke of 0 means no stroke: neither stroke property is set, so painting reads a width of
    // 0 and the colour snapshot has no strokeColor entry for the plate.
    PlateWidget(QWidget* parent, AlphaColor fill, double radius, AlphaColor stroke = 0, double strokeWidth = 0)
        : QWidget(parent), radius_(radius) {
        setProperty("fillColor", ToQColor(fill));
        if (stroke) {
            setProperty("strokeColor", ToQColor(stroke));
            setProperty("strokeWidth", strokeWidth);
        }
    }

protected:
    // Colours are read from the properties at each paint and never cached, so a theme change to a
    // property shows with the next repaint.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double sw = property("strokeWidth").toDouble();
        p.setPen(sw > 0 ? QPen(property("strokeColor").value<QColor>(), sw) : QPen(Qt::NoPen));
        p.setBrush(property("fillColor").value<QColor>());
        // A pen is centred on the outline, so half of it would fall outside the widget and be
        // clipped. With a stroke of 1 the rectangle shrinks by 0.5 at each side and the whole line
        // stays visible.
        const double inset = sw / 2;
        p.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), radius_, radius_);
    }

private:
    double radius_;
};

// A tinted icon (a small gear-like glyph) whose tint is the "tintColor" property.
class TintIcon : public QWidget {
public:
    TintIcon(QWidget* parent, AlphaColor tint) : QWidget(parent) { setProperty("tintColor", ToQColor(tint)); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(property("tintColor").value<QColor>(), 2));
        p.setBrush(Qt::NoBrush);
        // In the 24 x 24 icon of the demo tree this leaves a circle 16 across, with a cross whose
        // arms reach 4 from the centre.
        const QRectF r = QRectF(rect()).adjusted(4, 4, -4, -4);
        p.drawEllipse(r);
        p.drawLine(r.center() + QPointF(0, -r.height() / 4), r.center() + QPointF(0, r.height() / 4));
        p.drawLine(r.center() + QPointF(-r.width() / 4, 0), r.center() + QPointF(r.width() / 4, 0));
    }
};

// The drawing is the same on each call, so a test can call it again to get the expected image
// instead of keeping a copy.
QImage BlackSignature() {
    QImage img(120, 28, QImage::Format_ARGB32_Premultiplied);
    // A QImage made from a size starts with undefined pixels; without this fill two calls could
    // differ.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath path(QPointF(4, 20));
    path.cubicTo(14, -4, 22, 34, 34, 12);
    path.cubicTo(42, -2, 48, 30, 60, 16);
    path.cubicTo(70, 4, 80, 26, 92, 14);
    path.cubicTo(100, 6, 108, 22, 116, 10);
    p.drawPath(path);
    return img;
}

QPushButton* MakeButton(QWidget* parent, const QString& text, const char* lookup, const QRect& geometry) {
    auto* b = new QPushButton(text, parent);
    // The property must be there before the widget is first polished, because style sheet
    // selectors on dynamic properties are evaluated then and not again when the property changes.
    b->setProperty(kStyleLookupProperty, QString::fromLatin1(lookup));
    b->setObjectName(QString::fromLatin1(lookup));
    b->setGeometry(geometry);
    return b;
}

// A small window in the program's dark design: plates, texts, the three button styles,
// a slider, a check box, a combo box, an icon, a switch, the signature and the frame.
struct DemoTree {
    // The root is a member and the other widgets are its direct or indirect children, so Qt
    // deletes them with it. The raw pointers below own nothing and are valid as long as the
    // DemoTree.
    QWidget root;
    PlateWidget* frame = nullptr;
    QFrame* paramsPlate = nullptr;
    PlateWidget* floating = nullptr;
    PlateWidget* pausePill = nullptr;
    PlateWidget* switchTrack = nullptr;
    PlateWidget* switchThumb = nullptr;
    QLabel* heading = nullptr;
    QLabel* value = nullptr;
    QLabel* accent = nullptr;
    QLabel* signature = nullptr;
    TintIcon* icon = nullptr;
    QPushButton* myButton = nullptr;
    QPushButton* ghostButton = nullptr;
    QPushButton* primaryButton = nullptr;

    DemoTree() {
        root.setObjectName("ThemeDemo");
        root.resize(720, 340);
        root.setAutoFillBackground(true);
        // palette() hands out a copy, so the change counts only after setPalette. That call also
        // marks the palette as the widget's own, which is what makes ColourSnapshot list it.
        QPalette pal = root.palette();
        pal.setColor(QPalette::Window, ToQColor(0xFF111827));
        root.setPalette(pal);

        frame = new PlateWidget(&root, 0xF0314158, 0);
        frame->setObjectName("programBarRect");
        frame->setProperty(kThemeFrameProperty, true);
        frame->setGeometry(0, 0, 720, 36);
        signature = new QLabel(frame);
        signature->setObjectName("signature");
        signature->setPixmap(QPixmap::fromImage(BlackSignature()));
        signature->setGeometry(12, 4, 120, 28);
        // Translucent white with alpha 26 hex, the property counterpart of the rgba() sheet cases:
        // in light it must become black with the same alpha. The radius is half the height of 23,
        // which rounds the ends fully.
        pausePill = new PlateWidget(frame, 0x26FFFFFF, 11.5);
        pausePill->setGeometry(560, 7, 90, 23);
        auto* pause = new QLabel("Pause", pausePill);
        pause->setGeometry(0, 0, 90, 23);
        pause->setAlignment(Qt::AlignCenter);
        icon = new TintIcon(frame, 0xFFD5D5D5);
        icon->setGeometry(676, 6, 24, 24);

        paramsPlate = new QFrame(&root);
        paramsPlate->setObjectName("ParamsPlate");
        // The object name in the selector keeps the rule on this frame. A sheet without a selector
        // would also apply to the child widgets and give each label its own border and background.
        paramsPlate->setStyleSheet(
            "#ParamsPlate { background-color: #1E2A3C; border: 1px solid #374151; border-radius: 15px; }");
        paramsPlate->setGeometry(16, 52, 330, 272);

        heading = new QLabel("PARAMETERS", paramsPlate);
        QFont hf = heading->font();
        hf.setPixelSize(13);
        hf.setBold(true);
        heading->setFont(hf);
        // This text keeps its colour in the palette, while the value label below keeps the same
        // kind of grey in a style sheet, so both ways of colouring a text are covered.
        QPalette hp = heading->palette();
        hp.setColor(QPalette::WindowText, ToQColor(0xFFB5B5B5));
        heading->setPalette(hp);
        heading->setGeometry(16, 12, 200, 20);

        auto* name = new QLabel("Brush size", paramsPlate);  // takes the application's text colour
        name->setGeometry(16, 44, 200, 20);
        value = new QLabel("42", paramsPlate);
        // A bare declaration without selector or braces; the accent label further down uses a full
        // QLabel block, so the mapping meets both forms.
        value->setStyleSheet("color: #D5D5D5;");
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value->setGeometry(254, 44, 60, 20);
        auto* slider = new QSlider(Qt::Horizontal, paramsPlate);
        slider->setRange(0, 100);
        slider->setValue(42);
        slider->setGeometry(16, 68, 298, 22);

        auto* check = new QCheckBox("Erase background", paramsPlate);
        check->setChecked(true);
        check->setGeometry(16, 104, 220, 24);

        auto* switchLabel = new QLabel("Add texture", paramsPlate);
        switchLabel->setGeometry(16, 140, 200, 20);
        switchTrack = new PlateWidget(paramsPlate, 0xFF374151, 9);
        switchTrack->setGeometry(276, 141, 38, 18);
        switchThumb = new PlateWidget(switchTrack, 0xFF999999, 8);  // grey thumb: switched off
        // The mark keeps the walk off this widget: the thumb must still be 0xFF999999 in light,
        // while the track it lies on changes.
        switchThumb->setProperty(kThemeSkipProperty, true);
        switchThumb->setGeometry(1, 1, 18, 16);

        primaryButton = MakeButton(paramsPlate, "Apply effect", "primarybuttonstyle", QRect(16, 212, 298, 44));

        // The one plate here with a stroke, so it is the one that tests the strokeColor property.
        floating = new PlateWidget(&root, 0xFF2D3B51, 15, 0xFF545F72, 1);
        floating->setObjectName("TextWindow");
        floating->setGeometry(362, 52, 342, 272);
        auto* title = new QLabel("Buttons", floating);
        title->setStyleSheet("color: #B5B5B5; font-size: 13px; font-weight: bold;");
        title->setGeometry(16, 12, 200, 20);
        myButton = MakeButton(floating, "Manual brush", "mybuttonstyle", QRect(16, 44, 150, 40));
        ghostButton = MakeButton(floating, "Cancel", "ghostbuttonstyle", QRect(176, 44, 150, 40));
        accent = new QLabel("Browse files", floating);
        accent->setStyleSheet("QLabel { color: #61B9D2; text-decoration: underline; }");
        accent->setGeometry(16, 100, 200, 22);
        // Its drop-down list is a separate window below this widget, which ColourSnapshot leaves
        // out.
        auto* combo = new QComboBox(floating);
        combo->addItems({"Watercolor", "Oil painting", "Pastel"});
        combo->setGeometry(16, 134, 200, 32);
        // Made without MakeButton, so it has no style lookup and shows what a button looks like
        // without one of the three named styles.
        auto* plain = new QPushButton("Default Image", floating);
        plain->setGeometry(16, 212, 150, 40);
        auto* hint = new QLabel("Drop image here", floating);
        hint->setStyleSheet("color: rgba(213, 213, 213, 200);");
        hint->setGeometry(176, 222, 150, 20);
    }

    QList<QWidget*> Roots() { return {&root}; }

    // What the main window does besides the walk: the frame and the signature.
    void AfterSwitch(bool light) {
        // The colour is worked out from the dark design value and not from the current fill, so
        // repeated calls cannot drift. ThemeFrameColor gets no theme argument and goes by the
        // current mode, so SwitchTheme has to run first; the light argument reaches the signature
        // only.
        frame->setProperty("fillColor", ToQColor(ThemeFrameColor(0xF0314158)));
        RecolorSignature(signature, light);
    }
};

// Every colour the theme can touch, one line per widget.
std::string ColourSnapshot(QWidget* root) {
    QStringList out;
    // A std::function because the lambda calls itself, which a lambda held by auto could not do by
    // name.
    std::function<void(QWidget*, const QString&)> visit = [&](QWidget* w, const QString& path) {
        QString line = path + " sheet=" + w->styleSheet();
        // Only palettes set on the widget itself are listed. An inherited one would repeat the
        // parent's colours on every child.
        if (w->testAttribute(Qt::WA_SetPalette)) {
            for (int r = 0; r < QPalette::NColorRoles; ++r)
                line += QString(" p%1=%2").arg(r).arg(w->palette().color(QPalette::Active, QPalette::ColorRole(r)).rgba(), 8, 16);
        }
        // Properties that are not set are left out, so one that appears or vanishes changes the
        // snapshot just as a changed colour does.
        for (const char* prop : {"fillColor", "strokeColor", "textColor", "tintColor"}) {
            const QVariant v = w->property(prop);
            if (v.isValid()) line += QString(" %1=%2").arg(prop).arg(v.value<QColor>().rgba(), 8, 16);
        }
        out << line;
        // Counts only the children that are visited, so a pop-up that comes or goes does not shift
        // the paths of its siblings.
        int i = 0;
        // Pop-up windows (a combo box's list) come and go with the style: not compared.
        for (QObject* c : w->children())
            if (c->isWidgetType() && !static_cast<QWidget*>(c)->isWindow())
                visit(static_cast<QWidget*>(c), path + "/" + QString::number(i++));
    };
    visit(root, root->objectName());
    return out.join('\n').toStdString();
}

QImage Render(QWidget* w) {
    // Lets pending style, layout and paint events run first, so the picture shows the settled
    // state. The fixed format makes two renderings comparable pixel by pixel.
    QApplication::processEvents();
    return w->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

AlphaColor PixelAt(const QImage& img, QWidget* w, QPoint local, QWidget* root) {
    // A grabbed image is in device pixels, hence the factor. Point (20, 4) of the button at (16,
    // 44) on the plate at (362, 52) is (398, 100) in the root, and (796, 200) in the image when
    // the ratio is 2.
    const QPoint p = w->mapTo(root, local) * img.devicePixelRatio();
    return img.pixel(p) | 0xFF000000u;
}

class ThemeSwitch : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp_.isValid());
        // Has to come before any switch, because SwitchTheme stores the chosen theme in the
        // settings; the temporary folder takes that write.
        SetSettingsBaseFolderForTesting(tmp_.path());
        SetThemeMode(ThemeMode::tmDark);
        ApplyStyle();
    }
    void TearDown() override {
        // Mode and application style are shared by the whole process; a test that ends in light
        // would otherwise hand its style to the next one.
        SetThemeMode(ThemeMode::tmDark);
        ApplyStyle();
    }
    QTemporaryDir tmp_;
};

TEST_F(ThemeSwitch, DarkToLightToDarkRestoresEveryColourAndPixel) {
    DemoTree t;
    // Brings frame and signature into their dark state before the reference is taken. Without it
    // the reference would show the black signature, while the way back ends with the recoloured
    // one, and the last comparison would fail.
    t.AfterSwitch(false);
    t.root.show();
    const std::string darkColours = ColourSnapshot(&t.root);
    const QImage dark = Render(&t.root);
    dark.save(QStringLiteral(TM_BUILD_DIR "/theme_dark.png"));

    // The designed colours as drawn.
    EXPECT_EQ(PixelAt(dark, t.myButton, {20, 4}, &t.root), 0xFF314158u);
    // The sample points avoid texts and child widgets: (20, 4) is above the centred caption of a
    // button, (300, 180) lies between the switch and the button below it, and (5, 330) is left of
    // and below the plates.
    EXPECT_EQ(PixelAt(dark, t.primaryButton, {20, 4}, &t.root), 0xFF61B9D2u);
    EXPECT_EQ(PixelAt(dark, t.paramsPlate, {300, 180}, &t.root), 0xFF1E2A3Cu);
    EXPECT_EQ(PixelAt(dark, t.floating, {300, 190}, &t.root), 0xFF2D3B51u);
    EXPECT_EQ(PixelAt(dark, &t.root, {5, 330}, &t.root), 0xFF111827u);

    SwitchTheme(ThemeMode::tmLight, t.Roots());
    t.AfterSwitch(true);
    const QImage light = Render(&t.root);
    light.save(QStringLiteral(TM_BUILD_DIR "/theme_light.png"));
    EXPECT_EQ(GetSetting("theme"), QStringLiteral("light"));

    // Plates take the light colours in use, texts the light-theme greys.
    EXPECT_EQ(PixelAt(light, t.myButton, {20, 4}, &t.root), 0xFFB9C1CCu);
    // The primary button has the same fill in both themes.
    EXPECT_EQ(PixelAt(light, t.primaryButton, {20, 4}, &t.root), 0xFF61B9D2u);
    EXPECT_EQ(PixelAt(light, t.paramsPlate, {300, 180}, &t.root), 0xFFDEE1E4u);
    EXPECT_EQ(PixelAt(light, t.floating, {300, 190}, &t.root), 0xFFDCDEE1u);
    EXPECT_EQ(PixelAt(light, &t.root, {5, 330}, &t.root), 0xFFD1D4DAu);
    // The background and the border of one sheet are both rewritten in its text; #374151 becomes
    // #C6CCD3 here just as it does in the property of the switch track.
    EXPECT_TRUE(t.paramsPlate->styleSheet().contains("#DEE1E4"));
    EXPECT_TRUE(t.paramsPlate->styleSheet().contains("#C6CCD3"));
    EXPECT_EQ(t.value->styleSheet(), QStringLiteral("color: #2A3744;"));
    EXPECT_TRUE(t.accent->styleSheet().contains("#61B9D2"));  // coloured text stays
    EXPECT_EQ(t.heading->palette().color(QPalette::WindowText).rgba(), 0xFF7A8699u);
    EXPECT_EQ(FromQColor(t.floating->property("strokeColor").value<QColor>()), 0xFFC1C9D3u);
    EXPECT_EQ(FromQColor(t.pausePill->property("fillColor").value<QColor>()), 0x26000000u);
    EXPECT_EQ(FromQColor(t.icon->property("tintColor").value<QColor>()), 0xFF2A3744u);
    EXPECT_EQ(FromQColor(t.switchTrack->property("fillColor").value<QColor>()), 0xFFC6CCD3u);
    EXPECT_EQ(FromQColor(t.switchThumb->property("fillColor").value<QColor>()), 0xFF999999u);  // skipped
    // Only the colour part changes, the alpha of F0 stays.
    EXPECT_EQ(FromQColor(t.frame->property("fillColor").value<QColor>()), 0xF0D1D4DAu);
    // In light the label shows the design itself, equal bit for bit once both images have the same
    // format.
    EXPECT_EQ(t.signature->pixmap().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
              BlackSignature());

    SwitchTheme(ThemeMode::tmDark, t.Roots());
    t.AfterSwitch(false);
    EXPECT_EQ(GetSetting("theme"), QStringLiteral("dark"));
    // Compared as text before the pixels, so a colour that did not come back is reported with the
    // path of its widget.
    EXPECT_EQ(ColourSnapshot(&t.root), darkColours);
    const QImage again = Render(&t.root);
    ASSERT_EQ(again.size(), dark.size());
    EXPECT_TRUE(again == dark) << "the dark rendering differs after a round trip";
}

TEST_F(ThemeSwitch, WalkingTwiceInOneDirectionChangesNothingMore) {
    DemoTree t;
    ThemeWalk(&t.root, true);
    const std::string once = ColourSnapshot(&t.root);
    // The second walk meets colours that are already light. A light value that were also a dark
    // key would be mapped once more and show up here.
    ThemeWalk(&t.root, true);
    EXPECT_EQ(ColourSnapshot(&t.root), once);
}

TEST(ThemeStyleSheets, MapStyleSheetColors) {
    struct Case {
        const char* in;
        bool light;
        const char* out;
    };
    // The property name decides which table applies: #111827 changes as a background but stays as
    // a text colour. Hex digits match in either case, the short #fff counts as white, and rgb()
    // keeps its notation: 55, 65, 81 is #374151 and becomes 198, 204, 211, which is #C6CCD3. The
    // same 314158 gives F1F2F2 here but D1D4DA through ThemeFrameColor, so the two must not be
    // swapped.
    const Case cases[] = {
        {"background: #1E2A3C; color: #D5D5D5;", true, "background: #DEE1E4; color: #2A3744;"},
        {"background: #DEE1E4; color: #2A3744;", false, "background: #1E2A3C; color: #D5D5D5;"},
        // Alpha written with the colour stays as written; translucent white turns black.
        {"background-color: #F0314158", true, "background-color: #F0F1F2F2"},
        {"background: rgba(255, 255, 255, 38)", true, "background: rgba(0, 0, 0, 38)"},
        {"background: rgba(0,0,0,15%)", false, "background: rgba(255, 255, 255, 15%)"},
        {"border: 1px solid rgb(55, 65, 81)", true, "border: 1px solid rgb(198, 204, 211)"},
        // Selectors are not colours; only declaration blocks are mapped.
        {"#a11827 { background: #111827 } QLabel:hover { color: #9CA3AF }", true,
         "#a11827 { background: #D1D4DA } QLabel:hover { color: #7A8699 }"},
        // Text colours that are not grey, and plate colours outside the pairs, stay.
        {"color: #61B9D2; background: #123456; border-radius: 15px", true,
         "color: #61B9D2; background: #123456; border-radius: 15px"},
        // A text grey as a plate colour is not a pair colour, a pair colour as text is dark.
        {"background: #D5D5D5; color: #111827", true, "background: #D5D5D5; color: #111827"},
        {"selection-color: #fff; selection-background-color: #1f2937", true,
         "selection-color: #2A3744; selection-background-color: #E5E5E5"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MapStyleSheetColors(QString::fromLatin1(c.in), c.light), QString::fromLatin1(c.out)) << c.in;
}

TEST(ThemeStyleSheets, PaletteMapsOnlyItsOwnRoles) {
    QPalette p;
    // Clears the marks of explicitly set roles, so that only the two roles set below count as set.
    p.setResolveMask(0);
    p.setColor(QPalette::All, QPalette::WindowText, ToQColor(0xFFD5D5D5));
    p.setColor(QPalette::All, QPalette::Window, ToQColor(0xFF2D3B51));
    const QPalette light = MapPaletteColors(p, true);
    EXPECT_EQ(light.color(QPalette::Active, QPalette::WindowText).rgba(), 0xFF2A3744u);
    EXPECT_EQ(light.color(QPalette::Disabled, QPalette::Window).rgba(), 0xFFDCDEE1u);
    // A mapping that wrote to every role would mark Base as set, and the widget would then stop
    // inheriting it from its parent or the application.
    EXPECT_FALSE(light.isBrushSet(QPalette::Active, QPalette::Base));
    const QPalette back = MapPaletteColors(light, false);
    EXPECT_EQ(back.color(QPalette::Active, QPalette::WindowText).rgba(), 0xFFD5D5D5u);
    EXPECT_EQ(back.color(QPalette::Inactive, QPalette::Window).rgba(), 0xFF2D3B51u);
}

TEST(ThemeStyleSheets, BothStylesAreEmbeddedWithTheButtonStyles) {
    // ThemeStyleSheet follows the current mode, so setting the mode is enough here and no style
    // has to be applied.
    for (ThemeMode mode : {ThemeMode::tmDark, ThemeMode::tmLight}) {
        SetThemeMode(mode);
        const QString sheet = ThemeStyleSheet();
        for (const char* lookup : {"mybuttonstyle", "primarybuttonstyle", "ghostbuttonstyle", "menuviewstyle"})
            EXPECT_TRUE(sheet.contains(QString("[styleLookup=\"%1\"]").arg(lookup))) << lookup;
        EXPECT_TRUE(sheet.contains("border-radius: 15px"));
        EXPECT_TRUE(sheet.contains("\"Inter\""));
    }
    // There is no fixture to restore the mode. The checks above do not stop the test when they
    // fail, so this line is still reached.
    SetThemeMode(ThemeMode::tmDark);
}

TEST(ThemeSignatureLabel, KeepsTheBlackDesignAcrossSwitches) {
    QLabel label;
    const QImage design = BlackSignature();
    label.setPixmap(QPixmap::fromImage(design));
    RecolorSignature(&label, false);
    const QImage white = label.pixmap().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(white, RecolorSignatureImage(design, false));
    RecolorSignature(&label, false);  // whitening twice must not lose the design
    // White pixels replaced the black ones in the label, so the design has to be kept from the
    // first call on to come back exactly.
    RecolorSignature(&label, true);
    EXPECT_EQ(label.pixmap().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied), design);
}

} // namespace
} // namespace tq
