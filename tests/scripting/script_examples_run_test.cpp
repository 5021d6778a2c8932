// Every example script run headless on a test photograph with the program's own
// effects, frames, textures, brush atlas, built-in LUTs and palette picture. Set
// TM_SCRIPT_EXAMPLE_OUTPUTS to a folder to keep each result there as a PNG.
#include "scripting/script_examples_list.h"

#include "core/picture_repository.h"
#include "effects/effect_table.h"
#include "effects/photolab/palette_transfer_effect.h"
#include "fake_script_window.h"
#include "scripting/script_engine.h"
#include "scripting/script_parser.h"
#include "vector/pending_vector_result.h"
#include "workflow/embedded_luts.h"

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

#include <set>

namespace tq {
namespace {

// The window's side of a run as the program has it: the outline switch that Vectorize
// reads, the built-in LUT of the name and the built-in palette picture.
class ExampleWindow : public testing::FakeScriptWindow {
public:
    void SetSvgMode(bool pathsOnly, QRgb pathColor, float pathWidth) override {
        FakeScriptWindow::SetSvgMode(pathsOnly, pathColor, pathWidth);
        FakeHost::svgPathsOnly = pathsOnly;
        FakeHost::svgPathColor = pathColor;
        FakeHost::svgPathWidth = pathWidth;
    }
    void LoadEmbeddedLut(const QString& name) override {
        std::optional<EmbeddedLut> found = FindEmbeddedLut(name);
        if (!found) found = FirstEmbeddedLut();
        lut = found ? LutChoice{{}, found->data, found->name} : LutChoice{};
        lutLoads << name;
    }
    QStringList lutLoads;
};

ScriptContext ProgramContext() {
    ScriptContext context;
    const std::shared_ptr<PictureRepository> repo = CreateRepository();
    for (const ImageListItem& item : repo->FrameList.Items())
        context.FrameBitmaps.push_back(item.Bitmap ? *item.Bitmap : QImage());
    for (const ImageListItem& item : repo->TextureList.Items())
        context.TextureBitmaps.push_back(item.Bitmap ? *item.Bitmap : QImage());
    context.BrushAtlas = repo->TemplateMatchingBrushes.Get();
    context.FrameMarginSize = 20;
    context.FrameMarginColor = 0xFFFFFFFFu;
    context.TextureStrength = 30;
    context.TextureScale = 1.0f;
    return context;
}

std::set<int> BuiltEffects() {
    std::set<int> ids;
    for (const EffectTableEntry& e : BuiltInEffectTable()) ids.insert(e.number);
    return ids;
}

TEST(ScriptExamplesRun, EachRunsOnAPhotographOrWaitsForItsEffects) {
    ScriptList list;
    ASSERT_EQ(list.LoadEmbedded(), 36);
    QImage photo(QStringLiteral(TM_TESTDATA_DIR "/photos/chelsea.png"));
    ASSERT_FALSE(photo.isNull());
    photo = photo.scaledToWidth(240, Qt::SmoothTransformation).convertToFormat(kPixelFormat);
    const SharedPicture source = MakeImage(photo);
    const ScriptContext context = ProgramContext();
    ASSERT_GE(context.FrameBitmaps.size(), 4u);
    ASSERT_GE(context.TextureBitmaps.size(), 4u);
    ASSERT_NE(context.BrushAtlas, nullptr);
    const std::set<int> built = BuiltEffects();
    const QString keep = qEnvironmentVariable("TM_SCRIPT_EXAMPLE_OUTPUTS");
    if (!keep.isEmpty()) QDir().mkpath(keep);

    QStringList waiting;
    for (const ScriptEntry& entry : list.Entries()) {
        std::vector<ScriptCommand> commands;
        QStringList errors;
        ASSERT_TRUE(ParseScript(entry.Text.split(QStringLiteral("\r\n")), commands, errors)) << entry.Name.toStdString();
        bool runnable = true;
        for (const ScriptCommand& c : commands)
            if (c.Kind == ScriptCommandKind::Effect && !built.count(c.EffectNumber)) runnable = false;
        if (!runnable) {
            waiting << entry.Name;
            continue;
        }
        SCOPED_TRACE(entry.Name.toStdString());
        TheVectorResult().Reset();
        ExampleWindow window;
        window.builtInPalette = BuiltInPaletteReference();
        ScriptEngine engine(&window);
        QString error;
        const SharedPicture result = engine.Run(commands, source, source, context, error);
        ASSERT_NE(result, nullptr) << error.toStdString();
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        EXPECT_FALSE(result->isNull());
        // Every example changes the photograph.
        EXPECT_NE(result->size() == source->size() ? *result != *source : true, false);
        if (entry.Name.contains(QLatin1String("with contours")) && entry.Name != QLatin1String("Vector with contours"))
            EXPECT_EQ(window.lutLoads, QStringList{"HDR"});
        if (entry.Name == QLatin1String("Swirlane Palette")) {
            EXPECT_EQ(window.paletteLoads, QStringList{QString()});
        }
        if (entry.Name == QLatin1String("Vector with contours")) {
            // Both traces are vector: the result still carries the shapes, with the
            // outlines as their overlay.
            EXPECT_EQ(TheVectorResult().Owner(), result);
            EXPECT_NE(TheVectorResult().State().VectOverlayStamp, 0);
        }
        if (!keep.isEmpty())
            result->save(QDir(keep).filePath(QString(entry.Name).replace(QLatin1Char(' '), QLatin1Char('_')) + ".png"));
    }
    TheVectorResult().Reset();
    // Every effect of the examples is part of the program.
    EXPECT_TRUE(waiting.isEmpty()) << waiting.join(QStringLiteral(", ")).toStdString();
}

} // namespace
} // namespace tq
