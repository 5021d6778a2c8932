// The example scripts' harness: runs the built-in example scripts headless on a
// photograph with the program's effects, frames, textures, brush atlas, built-in LUTs
// and palette picture, prints each one's wall time and writes each result as a PNG.
//   script_examples_harness <output folder> [megapixels] [photograph] [name part...]
// Default: 12 megapixels of tests/data/photos/coffee.png, every example. Examples that
// name an effect the program does not have are listed as skipped.
#include "core/picture_repository.h"
#include "effects/effect_table.h"
#include "effects/photolab/palette_transfer_effect.h"
#include "engine/effect_dispatch.h"
#include "engine/effect_host.h"
#include "gfx/resample.h"
#include "scripting/script_engine.h"
#include "scripting/script_examples_list.h"
#include "scripting/script_parser.h"
#include "scripting/script_window.h"
#include "vector/pending_vector_result.h"
#include "workflow/embedded_luts.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <set>

namespace {

using namespace tq;

// The main window's answers for a script run: the picture shown is the one effects
// paint over; the settings the script's commands make are what later effects read.
class HarnessWindow : public IEffectHost, public ScriptWindow {
public:
    // Registers the object as the effect host for exactly its own lifetime, and the destructor
    // passes null so that the registration does not outlast it. Because main makes a new window
    // for each script, a LUT, palette, tile or contour setting made by one script is gone before
    // the next one starts.
    HarnessWindow() { SetEffectHost(this); }
    ~HarnessWindow() override { SetEffectHost(nullptr); }

    // ScriptWindow
    void ShowWorkingPicture(const SharedPicture& picture) override { current_ = picture; }
    bool EraseBackground() override { return erase_; }
    void SetEraseBackground(bool on) override { erase_ = on; }
    void SetShapeContours(bool on) override { contours_ = on; }
    void SetContourColor(QRgb color) override { contourColor_ = color; }
    void SetSvgMode(bool pathsOnly, QRgb pathColor, float pathWidth) override {
        pathsOnly_ = pathsOnly;
        pathColor_ = pathColor;
        pathWidth_ = pathWidth;
    }
    void SetSvgAntiAlias(bool) override {}
    // Replaces the whole choice, so the data and name of an embedded LUT loaded earlier are
    // cleared along with the old path.
    void SetLutFile(const QString& path) override { lut_ = {path, {}, {}}; }
    // An unknown name falls back to the first embedded LUT, and if there is none, to an empty
    // choice. The path is left empty in each case, so the choice holds a file path or embedded
    // data but not both.
    void LoadEmbeddedLut(const QString& name) override {
        std::optional<EmbeddedLut> found = FindEmbeddedLut(name);
        if (!found) found = FirstEmbeddedLut();
        lut_ = found ? LutChoice{{}, found->data, found->name} : LutChoice{};
    }
    // An empty path picks the built-in reference, and the result is false if that is null. A file
    // that cannot be read returns false before palette_ is touched, so the earlier reference stays
    // in force.
    bool LoadPaletteReference(const QString& path) override {
        if (path.isEmpty()) {
            palette_ = BuiltInPaletteReference();
            return palette_ != nullptr;
        }
        QImage picture(path);
        if (picture.isNull()) return false;
        palette_ = MakeImage(picture.convertToFormat(kPixelFormat));
        return true;
    }
    // The flag is what StoredTruchet returns, so a reader can tell a stored tile from the default
    // one held before the first call.
    void SetStoredTruchetTile(const TruchetTileSet& tile) override {
        tile_ = tile;
        tileValid_ = true;
    }

    // IEffectHost
    SharedPicture CurrentImage() override { return current_; }
    void SetCurrentImage(const SharedPicture& image) override { current_ = image; }
    // Gives the same picture as CurrentImage: an effect that asks for the source gets the script's
    // latest working picture, not the photograph that main loaded.
    SharedPicture SourceImage() override { return current_; }
    int CurrentEffectNumber() override { return running_; }
    void SetCurrentEffectNumber(int number) override { running_ = number; }
    int SelectedEffectNumber() override { return -1; }
    // Derived from the effect number: work counts as running from the moment a number is set until
    // it is set back to -1.
    bool IsBackgroundWorkRunning() override { return running_ != -1; }
    int PreviewGeneration() override { return generation_.load(); }
    // Returns the new value: the counter starts at 1, so the first call gives 2. It is atomic, so
    // a thread may read it while another raises it.
    int IncrementPreviewGeneration() override { return ++generation_; }
    void SetCancel(bool) override {}
    // SetCancel drops its argument and this stays false, so a run cannot be cancelled through the
    // host.
    bool GetCancel() override { return false; }
    bool ManualBrushOpen() override { return false; }
    bool BatchRunning() override { return false; }
    StoredTexture Texture() override { return {}; }
    double PreviewZoomFactor() override { return 1.0; }
    QSize PreviewDisplaySize() override { return {1200, 900}; }
    QPoint PreviewStart() override { return {}; }
    void SetPreviewStart(QPoint) override {}
    bool HasPreviewBitmap() override { return true; }
    QColor PreviewBackground() override { return QColor(0x11, 0x18, 0x27); }
    void ShowPreviewResult(const QImage&) override {}
    void ShowPreviewPush(const QImage&, int) override {}
    void ShowPreviewPercent(int) override {}
    void HidePreviewPercent() override {}
    void SetProgressPercent(int) override {}
    void UpdateProgressBar(int) override {}
    void RedrawCanvas() override {}
    void EnablePreviewTimer(bool) override {}
    // Messages and failures go to stderr, which keeps them out of the table of times on stdout.
    void ShowMessage(const QString& text) override { std::fprintf(stderr, "  message: %s\n", qPrintable(text)); }
    void EffectFailed(const QString& why) override { std::fprintf(stderr, "  failed: %s\n", qPrintable(why)); }
    void SaveHistorySnapshot() override {}
    void NotePaletteKnifeResult(int, const EffectParams&) override {}
    bool CloseRequested() override { return false; }
    void ClearCloseRequestAndClose() override {}
    bool Destroying() override { return false; }
    LutChoice CurrentLut() override { return lut_; }
    SharedPicture PaletteReference() override { return palette_; }
    bool DrawContours() override { return contours_; }
    uint32_t ContourColor() override { return contourColor_; }
    bool SvgPathsOnly() override { return pathsOnly_; }
    uint32_t SvgPathColor() override { return pathColor_; }
    float SvgPathWidth() override { return pathWidth_; }
    // The tile is written even when the result is false; the caller must go by the return value,
    // not by the tile.
    bool StoredTruchet(TruchetTileSet& tile) override {
        tile = tile_;
        return tileValid_;
    }

private:
    SharedPicture current_, palette_;
    bool erase_ = false, contours_ = false, pathsOnly_ = false, tileValid_ = false;
    QRgb contourColor_ = 0xFF000000u, pathColor_ = 0;
    float pathWidth_ = 1.0f;
    LutChoice lut_;
    TruchetTileSet tile_;
    int running_ = -1;
    std::atomic<int> generation_{1};
};

// Builds the frame and texture lists in repository order. An item without a bitmap is added as a
// null image instead of being left out, so each position stays equal to the repository's index.
// The QImage copies share their pixels by reference count and remain valid after the local
// repository pointer is gone.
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
    return context;
}

} // namespace

int main(int argc, char** argv) {
    // Must come before the application object, which chooses its platform plugin when constructed.
    // It overwrites a value already in the environment, so no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <output folder> [megapixels] [photograph] [name part...]\n", argv[0]);
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    const double megapixels = argc > 2 ? std::atof(argv[2]) : 12.0;
    // The arguments go by position: to give name parts, the megapixels and the photograph must be
    // given first.
    const QString photoPath = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral(TM_TESTDATA_DIR "/photos/coffee.png");
    QStringList only;
    for (int i = 4; i < argc; ++i) only << QString::fromLocal8Bit(argv[i]);
    QDir().mkpath(out);

    InstallBuiltInEffects();
    QImage photo(photoPath);
    if (photo.isNull()) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(photoPath));
        return 1;
    }
    // The side factor is the square root of the area ratio. A 1000 x 750 photograph at 12
    // megapixels gives 12,000,000 / 750,000 = 16, so a factor of 4 and 4000 x 3000 pixels.
    const double scale = std::sqrt(megapixels * 1e6 / (double(photo.width()) * photo.height()));
    photo = ResizeImage(photo.convertToFormat(kPixelFormat), int(std::lround(photo.width() * scale)),
                        int(std::lround(photo.height() * scale)), ResampleFilter::Mitchell);
    const SharedPicture source = MakeImage(photo);
    const ScriptContext context = ProgramContext();
    std::set<int> built;
    for (const EffectTableEntry& e : BuiltInEffectTable()) built.insert(e.number);

    ScriptList list;
    list.LoadEmbedded();
    std::printf("%d x %d\n", photo.width(), photo.height());
    int failures = 0;
    for (const ScriptEntry& entry : list.Entries()) {
        // One matching part is enough, in upper or lower case; without parts no entry is filtered
        // out.
        if (!only.isEmpty() && std::none_of(only.begin(), only.end(), [&](const QString& part) {
                return entry.Name.contains(part, Qt::CaseInsensitive);
            }))
            continue;
        std::vector<ScriptCommand> commands;
        QStringList errors;
        if (!ParseScript(entry.Text.split(QStringLiteral("\r\n")), commands, errors)) {
            std::printf("%-30s parse errors: %s\n", qPrintable(entry.Name), qPrintable(errors.join("; ")));
            ++failures;
            continue;
        }
        // Checked before the run, so that a script with an absent effect is skipped whole instead
        // of stopping halfway. A skip does not count as a failure.
        QStringList missing;
        for (const ScriptCommand& c : commands)
            if (c.Kind == ScriptCommandKind::Effect && !built.count(c.EffectNumber))
                missing << QString::number(c.EffectNumber);
        if (!missing.isEmpty()) {
            std::printf("%-30s skipped: effect %s not built\n", qPrintable(entry.Name), qPrintable(missing.join(", ")));
            continue;
        }
        // The vector result lives outside this loop, so it is emptied here to keep one script's
        // result from reaching the next.
        TheVectorResult().Reset();
        // Declared before the engine, which holds its address: locals are destroyed in reverse
        // order, so the window outlives the engine.
        HarnessWindow window;
        ScriptEngine engine(&window);
        QString error;
        // Times the engine's run alone; parsing is already done and the PNG is written after the
        // reading.
        QElapsedTimer timer;
        timer.start();
        const SharedPicture result = engine.Run(commands, source, source, context, error);
        const qint64 ms = timer.elapsed();
        if (!result) {
            std::printf("%-30s failed after %lld ms: %s\n", qPrintable(entry.Name), ms, qPrintable(error));
            ++failures;
            continue;
        }
        std::printf("%-30s %8lld ms\n", qPrintable(entry.Name), ms);
        // When stdout is a pipe or a file it is buffered, and the flush makes each line appear
        // before the next long run.
        std::fflush(stdout);
        result->save(QDir(out).filePath(QString(entry.Name).replace(QLatin1Char(' '), QLatin1Char('_')) + ".png"));
    }
    TheVectorResult().Reset();
    // Exits with 1 if a script failed to parse or run, 0 if all were done or skipped; 2 is kept
    // for wrong usage.
    return failures == 0 ? 0 : 1;
}
