// The light and dark theme on the real main window.
#include "app/shell/svg_icon.h"
#include "app/shell/theme.h"
#include "app/canvas/crop_tool.h"
#include "app/canvas/fine_rotate_window.h"
#include "app/canvas/text_window.h"
#include "core/settings.h"
#include "gfx/image.h"
#include "core/theme_colors.h"
#include "main_window_test_support.h"
#include "theme_audit.h"

#include <QEnterEvent>
#include <QEvent>
#include <QMap>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>

namespace tq {
namespace {

using testing::AuditWindow;
using testing::ContrastRatio;
using testing::AuditItem;

constexpr double kMinContrast = 2.4;

// The logo and the signature are pictures with their own design colours.
bool IsBrandPicture(const AuditItem& item) {
    return item.name.endsWith(QLatin1String("/logo")) || item.name.endsWith(QLatin1String("/signature"));
}
// A primary button's text colour comes from its style (dark slate on the accent in
// both themes), not from the text map.
bool IsPrimaryButton(const AuditItem& item) {
    return item.widget->property("styleLookup").toString() == QLatin1String("primarybuttonstyle");
}

// A main window started in the theme the settings file names.
class ThemeWindowTest : public testing::MainWindowTest {
protected:
    void StartIn(const QString& theme) {
        form.reset();
        SetSettingsBaseFolderForTesting(settingsDir.path());
        SetSetting(QStringLiteral("theme"), theme);
        MainWindowTest::SetUp();
        form->resize(1280, 800);
        ShowSettled();
        // A category open, so that its effect list is audited too.
        QMouseEvent click(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::NoButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(form->Categories().pills[2], &click);
        ASSERT_TRUE(form->Categories().open[2]);
        QCoreApplication::processEvents();
    }
    // Every visible text and icon below the contrast bound, one line each.
    QStringList LowContrast(QWidget* only = nullptr) {
        QStringList low;
        for (const AuditItem& item : AuditWindow(form.get(), only)) {
            if (IsBrandPicture(item)) continue;
            const double ratio = item.isText ? std::min(item.inkRatio(), item.drawnRatio()) : item.drawnRatio();
            if (ratio < kMinContrast)
                low << QStringLiteral("%1 \"%2\": ink %3 (drawn %4) on %5, %6:1")
                           .arg(item.name, item.text, item.ink.name(), item.drawnInk.name(), item.plate.name())
                           .arg(ratio, 0, 'f', 2);
        }
        return low;
    }
    // Text colour of every visible text, and tint of every theme-tinted icon, by path.
    QMap<QString, QRgb> Inks() {
        QMap<QString, QRgb> inks;
        for (const AuditItem& item : AuditWindow(form.get())) {
            // The sun (dark) and the moon (light) are checked on their own.
            if (IsPrimaryButton(item) || item.widget->objectName() == QLatin1String("sunButton") ||
                item.widget->objectName() == QLatin1String("moonButton"))
                continue;
            if (item.isText) inks[item.name] = item.ink.rgba();
            else if (item.widget->property("tintColor").isValid())
                inks[item.name + QStringLiteral("#tint")] = item.widget->property("tintColor").value<QColor>().rgba();
        }
        return inks;
    }
    static QRgb Rgba(uint32_t argb) { return QColor::fromRgba(argb).rgba(); }
};

TEST(ThemeAuditTest, ContrastRatioMatchesWorkedValues) {
    // Black on white is 21:1; equal colours 1:1; mid grey #767676 on white about 4.54:1.
    EXPECT_NEAR(ContrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NEAR(ContrastRatio(QColor(0x2A, 0x37, 0x44), QColor(0x2A, 0x37, 0x44)), 1.0, 1e-9);
    EXPECT_NEAR(ContrastRatio(QColor(0x76, 0x76, 0x76), Qt::white), 4.54, 0.01);
}

TEST(ThemeAuditTest, CatchesALightGreyTextOnALightPlate) {
    QWidget plate;
    plate.setObjectName(QStringLiteral("plate"));
    plate.resize(200, 40);
    plate.setAutoFillBackground(true);
    QPalette pal = plate.palette();
    pal.setColor(QPalette::Window, QColor(0xF1, 0xF2, 0xF2));
    plate.setPalette(pal);
    auto* grey = new QLabel(QStringLiteral("Crop"), &plate);
    grey->setObjectName(QStringLiteral("grey"));
    grey->setGeometry(0, 0, 100, 40);
    QPalette gp = grey->palette();
    gp.setColor(QPalette::WindowText, QColor(0xD5, 0xD5, 0xD5));
    grey->setPalette(gp);
    auto* dark = new QLabel(QStringLiteral("Crop"), &plate);
    dark->setObjectName(QStringLiteral("dark"));
    dark->setGeometry(100, 0, 100, 40);
    QPalette dp = dark->palette();
    dp.setColor(QPalette::WindowText, QColor(0x2A, 0x37, 0x44));
    dark->setPalette(dp);
    plate.show();
    QCoreApplication::processEvents();
    const auto items = AuditWindow(&plate);
    ASSERT_EQ(items.size(), 2u);
    for (const AuditItem& item : items) {
        EXPECT_EQ(item.plate, QColor(0xF1, 0xF2, 0xF2)) << item.name.toStdString();
        if (item.name.endsWith(QLatin1String("grey"))) {
            EXPECT_LT(item.inkRatio(), kMinContrast);
            EXPECT_LT(item.drawnRatio(), kMinContrast);
        } else {
            EXPECT_GT(item.inkRatio(), 7.0);
            EXPECT_GT(item.drawnRatio(), 4.0);
        }
    }
}

TEST_F(ThemeWindowTest, EveryTextAndIconReadableInBothThemesAndAfterEachSwitch) {
    for (const char* start : {"light", "dark"}) {
        SCOPED_TRACE(start);
        StartIn(QString::fromLatin1(start));
        EXPECT_EQ(IsLightTheme(), QLatin1String(start) == QLatin1String("light"));
        EXPECT_EQ(LowContrast(), QStringList());
        form->Commands().SwitchTheme();
        QCoreApplication::processEvents();
        EXPECT_EQ(LowContrast(), QStringList()) << "after switching away";
        form->Commands().SwitchTheme();
        QCoreApplication::processEvents();
        EXPECT_EQ(LowContrast(), QStringList()) << "after switching back";
    }
}

TEST_F(ThemeWindowTest, CropToolResizePanelAndRotationWindowReadableInLight) {
    StartIn(QStringLiteral("light"));
    QImage red(64, 48, QImage::Format_ARGB32_Premultiplied);
    red.fill(Qt::red);
    form->Host().SetCurrentImage(MakeImage(red));
    form->Pictures().source = form->Pictures().result;
    QCoreApplication::processEvents();

    form->Cropping().Toggle();
    QWidget* toolbar = form->Cropping().Tool().CropToolbar;
    ASSERT_TRUE(toolbar->isVisible());
    EXPECT_EQ(AuditWindow(form.get(), toolbar).size(), 2u) << "the cross and the tick";
    EXPECT_EQ(LowContrast(toolbar), QStringList());
    form->Cropping().Toggle();

    form->Commands().Resize();
    ServeUntil([&] { return form->findChild<QPushButton*>(QStringLiteral("CloseBtn")) != nullptr; });
    auto* close = form->findChild<QPushButton*>(QStringLiteral("CloseBtn"));
    ASSERT_NE(close, nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(LowContrast(close->parentWidget()), QStringList());
    form->SidePanels().CloseLater();
    ServeUntil([&] { return form->findChild<QPushButton*>(QStringLiteral("CloseBtn")) == nullptr; });

    form->FineRotation().Toggle();
    ASSERT_TRUE(form->FineRotation().rotateWindow->isVisible());
    EXPECT_EQ(LowContrast(form->FineRotation().rotateWindow), QStringList());
    form->FineRotation().Cancel();

    form->Text().Toggle();
    ASSERT_TRUE(form->Text().IsOpen());
    QCoreApplication::processEvents();
    EXPECT_EQ(LowContrast(form->Text().textWindow), QStringList());
    form->Text().Cancel();
}

TEST_F(ThemeWindowTest, LightColoursAreTheMappedDesignColours) {
    // The window is designed dark: its colours there are the design.
    StartIn(QStringLiteral("dark"));
    const QMap<QString, QRgb> design = Inks();
    ASSERT_GT(design.size(), 30);
    // Started light, every text and tinted icon carries the light counterpart.
    StartIn(QStringLiteral("light"));
    const QMap<QString, QRgb> light = Inks();
    EXPECT_EQ(light.keys(), design.keys());
    int greys = 0;
    for (auto it = design.cbegin(); it != design.cend(); ++it) {
        if (!light.contains(it.key())) continue;
        // The link's accent is too pale on the light plate: a deeper shade stands in.
        const bool link = it.key().endsWith(QLatin1String("/browseLink"));
        // Buttons of the shared button styles take that sheet's text colour for the
        // theme (a fitted caption gives the button a sheet of its own); their contrast
        // is checked with everything else.
        if (QWidget* w = form->findChild<QWidget*>(it.key().section(QLatin1Char('/'), -1));
            w && w->property(kStyleLookupProperty).isValid() && !link)
            continue;
        const QRgb expected = link ? 0xFF0E7490u : MapTextColor(it.value(), true);
        greys += expected != it.value();
        EXPECT_EQ(QColor::fromRgba(light[it.key()]).name(QColor::HexArgb),
                  QColor::fromRgba(expected).name(QColor::HexArgb))
            << it.key().toStdString() << " designed " << QColor::fromRgba(it.value()).name().toStdString();
    }
    EXPECT_GT(greys, 20);
    // Switched to dark, the design comes back: as designed, or for a grey the text map
    // folds (such as 9CA3AF) as the map's way back gives it (B5B5B5).
    form->Commands().SwitchTheme();
    const QMap<QString, QRgb> back = Inks();
    EXPECT_EQ(back.keys(), design.keys());
    for (auto it = design.cbegin(); it != design.cend(); ++it) {
        if (!back.contains(it.key())) continue;
        const QRgb roundTrip = MapTextColor(MapTextColor(it.value(), true), false);
        EXPECT_TRUE(back[it.key()] == it.value() || back[it.key()] == roundTrip)
            << it.key().toStdString() << " is " << QColor::fromRgba(back[it.key()]).name().toStdString()
            << ", designed " << QColor::fromRgba(it.value()).name().toStdString();
    }
}

TEST_F(ThemeWindowTest, SunAndMoonSwitchTheThemeAndKeepTheChoice) {
    StartIn(QStringLiteral("dark"));
    QToolButton* sun = form->Title().sunButton;
    QToolButton* moon = form->Title().moonButton;
    EXPECT_TRUE(sun->isVisible());
    EXPECT_FALSE(moon->isVisible());
    EXPECT_EQ(sun->toolTip(), QStringLiteral("Switch to light mode"));
    EXPECT_EQ(moon->toolTip(), QStringLiteral("Switch to dark mode"));
    EXPECT_EQ(sun->cursor().shape(), Qt::PointingHandCursor);
    // Resting at 70 % opacity in the design grey.
    EXPECT_EQ(sun->property("tintColor").value<QColor>().rgba(), 0xB3D5D5D5u);

    sun->click();
    EXPECT_TRUE(IsLightTheme());
    EXPECT_EQ(GetSetting(QStringLiteral("theme"), QString()), QStringLiteral("light"));
    EXPECT_FALSE(sun->isVisible());
    EXPECT_TRUE(moon->isVisible());
    EXPECT_EQ(moon->property("tintColor").value<QColor>().rgba(), 0xB32A3744u);
    // Hovered the icon shows fully, and rests again when left.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(moon, &enter);
    EXPECT_EQ(moon->property("tintColor").value<QColor>().rgba(), 0xFF2A3744u);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(moon, &leave);
    EXPECT_EQ(moon->property("tintColor").value<QColor>().rgba(), 0xB32A3744u);

    moon->click();
    EXPECT_FALSE(IsLightTheme());
    EXPECT_EQ(GetSetting(QStringLiteral("theme"), QString()), QStringLiteral("dark"));
    EXPECT_TRUE(sun->isVisible());
    EXPECT_FALSE(moon->isVisible());
}

TEST_F(ThemeWindowTest, PlatesFollowTheTheme) {
    struct Case {
        const char* theme;
        QRgb emptyPreview, workspace, frame;
    } cases[] = {
        // Empty preview FF314158 -> F1F2F2; work area DarkenColor(E8ECF2) = D1D4DA; frame alpha F0.
        {"light", 0xFFF1F2F2, 0xFFD1D4DA, 0xF0D1D4DA},
        {"dark", 0xFF314158, 0xFF111827, 0xF0314158},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.theme);
        StartIn(QString::fromLatin1(c.theme));
        EXPECT_EQ(form->Preview().EmptyPicture().pixel(225, 225), c.emptyPreview);
        EXPECT_EQ(form->Workspace().plate->FillColor().rgba(), c.workspace);
        EXPECT_EQ(form->Frame().plate->FillColor().rgba(), c.frame);
        // The work area shows its own fill, and its rounded corner lets the frame show.
        const QImage shot = form->grab().toImage();
        QWidget* area = form->Workspace().plate;
        const QPoint inside = area->mapTo(form.get(), QPoint(20, area->height() / 2));
        const QPoint corner = area->mapTo(form.get(), QPoint(1, 1));
        EXPECT_EQ(shot.pixel(inside) | 0xFF000000u, c.workspace);
        EXPECT_NE(shot.pixel(corner), shot.pixel(inside));
        // The word mark's letters stand out from the title strip: white in dark, dark
        // slate in light (no opaque near-white pixel left there).
        const QImage logo = form->Title().logo->pixmap().toImage();
        int white = 0, slate = 0;
        for (int y = 0; y < logo.height(); ++y)
            for (int x = 0; x < logo.width(); ++x) {
                const QRgb p = logo.pixel(x, y);
                if (qAlpha(p) < 255) continue;
                white += qRed(p) > 230 && qGreen(p) > 230 && qBlue(p) > 230;
                slate += (p & 0xFFFFFFu) == 0x2A3744u;
            }
        if (QLatin1String(c.theme) == QLatin1String("light")) {
            EXPECT_EQ(white, 0);
            EXPECT_GT(slate, 50);
        } else {
            EXPECT_GT(white, 50);
            EXPECT_EQ(slate, 0);
        }
    }
    // A switch repaints the empty preview too.
    form->Commands().SwitchTheme();
    EXPECT_EQ(form->Preview().EmptyPicture().pixel(225, 225), 0xFFF1F2F2u);
}

// The work area (and the drop zone on it) must be told from the frame around it in
// both themes. The bar is the dark theme's own: its work area (111827) against its frame
// (314158, drawn at alpha F0) measures 1.67 : 1 on the rendering, so an edge of at least
// 1.6 : 1 is about as visible as the dark one (the light frame against its own grey work
// area measured 1.0 : 1).
// Measured on the rendering: the strongest pixel of a band across each edge against the
// ground a few pixels outside.
TEST_F(ThemeWindowTest, WorkAreaAndDropZoneHaveAVisibleEdgeInBothThemes) {
    static constexpr double kEdgeContrast = 1.6;
    const auto strongestEdge = [](const QImage& shot, const QRect& r, const char* what) {
        // Midpoints of the four sides, stepping outwards (dx, dy).
        const struct {
            QPoint at, out;
        } sides[] = {{QPoint(r.left(), r.center().y()), QPoint(-1, 0)},
                     {QPoint(r.right(), r.center().y()), QPoint(1, 0)},
                     {QPoint(r.center().x(), r.top()), QPoint(0, -1)},
                     {QPoint(r.center().x(), r.bottom()), QPoint(0, 1)}};
        for (const auto& side : sides) {
            const QPoint along(side.out.y() != 0 ? 1 : 0, side.out.x() != 0 ? 1 : 0);
            double best = 0;
            // A run along the side (dashes leave gaps), across a band of the edge.
            for (int t = -12; t <= 12; ++t) {
                const QColor ground = shot.pixelColor(side.at + side.out * 5 + along * t);
                for (int d = -2; d <= 1; ++d)
                    best = std::max(best, testing::ContrastRatio(shot.pixelColor(side.at + side.out * d + along * t), ground));
            }
            EXPECT_GE(best, kEdgeContrast) << what << " side (" << side.out.x() << ", " << side.out.y() << ")";
        }
    };
    for (const char* theme : {"dark", "light"}) {
        SCOPED_TRACE(theme);
        StartIn(QString::fromLatin1(theme));
        ASSERT_TRUE(form->Workspace().dropZone->isVisible());
        const QImage empty = form->grab().toImage();
        QWidget* area = form->Workspace().plate;
        QWidget* zone = form->Workspace().dropZone;
        strongestEdge(empty, QRect(area->mapTo(form.get(), QPoint(0, 0)), area->size()), "work area");
        strongestEdge(empty, QRect(zone->mapTo(form.get(), QPoint(0, 0)), zone->size()), "drop zone");
        // With a picture the canvas around it keeps the work area's ground.
        ASSERT_TRUE(OpenFilledPicture(40, 30, QColor(200, 60, 60)));
        QCoreApplication::processEvents();
        const QImage open = form->grab().toImage();
        strongestEdge(open, QRect(area->mapTo(form.get(), QPoint(0, 0)), area->size()), "work area with a picture");
    }
}

} // namespace
} // namespace tq
