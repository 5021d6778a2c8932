// The script parser and engine: any text as a script. The parse result must agree
// with the messages, every message must name its line and the commands must come in
// line order; then the script runs on a 16 x 16 picture with a stand-in window and
// no effect routines (EFFECT draws nothing). Commands that read files, and sizes that
// would only measure the machine's memory, are left out of the run.
//
// The same input is also imported as the script editor imports files: as a script
// file and as a ZIP archive of scripts (and read as the example archive). Every entry
// must be counted, named without a folder, and come from at most 1 MB.
#include "fuzz_support.h"
#include "scripting/script_examples_list.h"
#include "scripting/script_engine.h"
#include "scripting/script_parser.h"
#include "scripting/script_text_rendering.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

class QuietWindow : public tq::ScriptWindow {
public:
    void ShowWorkingPicture(const tq::SharedPicture&) override {}
    bool EraseBackground() override { return erase_; }
    void SetEraseBackground(bool on) override { erase_ = on; }
    void SetShapeContours(bool) override {}
    void SetContourColor(QRgb) override {}
    void SetSvgMode(bool, QRgb, float) override {}
    void SetSvgAntiAlias(bool) override {}
    void SetLutFile(const QString&) override {}
    void LoadEmbeddedLut(const QString&) override {}
    bool LoadPaletteReference(const QString& path) override { return path.isEmpty(); }
    void SetStoredTruchetTile(const tq::TruchetTileSet&) override {}

private:
    bool erase_ = false;
};

bool Runnable(const tq::ScriptCommand& c) {
    using K = tq::ScriptCommandKind;
    switch (c.Kind) {
    case K::TruchetSet:
    case K::Watermark:
    case K::PaletteFile: return false;
    case K::Resize:
        return (c.ResizeWPercent ? c.ResizeW <= 100 : c.ResizeW <= 64) &&
               (c.ResizeHPercent ? c.ResizeH <= 100 : c.ResizeH <= 64);
    case K::Frame: return c.FrameSize <= 64;
    case K::Text: return c.TextSizeOverride <= 256 && c.TextString.size() <= 64;
    case K::Font: return c.FontSize <= 256;
    default: return true;
    }
}

void CheckImportReading(const uint8_t* data, size_t size) {
    const QString folder = tq::fuzz::ScratchFolder();
    const QString script = folder + QStringLiteral("/input.tqs");
    const QString archive = folder + QStringLiteral("/input.zip");
    tq::fuzz::WriteInput(script, data, size);
    tq::fuzz::WriteInput(archive, data, size);
    // The file alone: taken exactly when it is at most 1 MB.
    tq::ScriptList list;
    const bool scriptTaken = static_cast<qint64>(size) <= tq::kScriptFileMaxBytes;
    const tq::ScriptImportResult alone = list.Import({script});
    if (alone.Added != (scriptTaken ? 1 : 0) || list.Count() != alone.Added) tq::fuzz::Fail("script file misread");
    // Both: the archive's entries follow.
    const int before = list.Count();
    const tq::ScriptImportResult result = list.Import({script, archive});
    if (result.Added != list.Count() - before) tq::fuzz::Fail("imported entries miscounted");
    if ((result.Added > 0) != (result.First == before)) tq::fuzz::Fail("the first imported entry misplaced");
    for (const tq::ScriptEntry& e : list.Entries()) {
        if (e.BuiltIn) tq::fuzz::Fail("an imported entry marked built-in");
        if (e.Name.contains(QLatin1Char('/')) || e.Name.contains(QLatin1Char('\\')))
            tq::fuzz::Fail("a member name kept its folder");
        // A decoded text holds at most one character per byte read.
        if (e.Text.size() > tq::kScriptFileMaxBytes) tq::fuzz::Fail("an entry from more than 1 MB");
    }
    tq::ScriptList embedded;
    const int loaded = embedded.LoadEmbedded(QByteArray::fromRawData(reinterpret_cast<const char*>(data),
                                                                     static_cast<qsizetype>(size)));
    if (loaded != embedded.Count()) tq::fuzz::Fail("embedded entries miscounted");
    for (const tq::ScriptEntry& e : embedded.Entries())
        if (!e.BuiltIn) tq::fuzz::Fail("an embedded entry not marked built-in");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    tq::fuzz::StartApplication(argc, argv);
    // The font database and fontconfig's caches are filled on first use and kept for
    // the process: filled here, before any input, so that they are not taken for a
    // leak of the first input that draws text.
    QImage warm(8, 8, tq::kPixelFormat);
    warm.fill(0xFF000000u);
    const tq::SharedPicture picture = tq::MakeImage(warm);
    for (const char* family : {"Arial", "", "No Such Family"}) {
        tq::ScriptTextStyle style;
        style.family = QString::fromUtf8(family);
        style.shadow = true;
        for (const tq::ScriptFontStyleValue& face : {tq::ScriptFontStyle("BOLD"), tq::ScriptFontStyle("BOLDITALIC")}) {
            style.style = face;
            tq::RenderScriptText(picture, 0, false, 0, false, QStringLiteral("Aa"), style);
        }
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CheckImportReading(data, size);
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QStringList lines = text.split(QLatin1Char('\n'));
    std::vector<tq::ScriptCommand> commands;
    QStringList errors;
    const bool ok = tq::ParseScript(lines, commands, errors);
    if (ok != errors.isEmpty()) tq::fuzz::Fail("result disagrees with the messages");
    for (const QString& e : errors)
        if (!e.startsWith(QLatin1String("Line "))) tq::fuzz::Fail("a message without its line");
    int previous = 0;
    for (const tq::ScriptCommand& c : commands) {
        if (c.LineNumber <= previous || c.LineNumber > lines.size()) tq::fuzz::Fail("line numbers out of order");
        previous = c.LineNumber;
        if (c.BlendOpacity < 0 || c.BlendOpacity > 1) tq::fuzz::Fail("opacity out of 0..1");
        if (c.WmAlpha < 0 || c.WmAlpha > 100) tq::fuzz::Fail("watermark opacity out of 0..100");
    }

    std::vector<tq::ScriptCommand> run;
    for (const tq::ScriptCommand& c : commands)
        if (run.size() < 16 && Runnable(c)) run.push_back(c);
    if (run.empty()) return 0;
    QImage picture(16, 16, tq::kPixelFormat);
    picture.fill(0xFF336699u);
    const tq::SharedPicture source = tq::MakeImage(picture);
    tq::ScriptContext context;
    QImage frame(8, 8, QImage::Format_ARGB32);
    frame.fill(0xFF000000u);
    frame.setPixel(4, 4, 0);
    context.FrameBitmaps = {frame};
    context.TextureBitmaps = {picture};
    context.BrushAtlas = source;
    QuietWindow window;
    tq::ScriptEngine engine(&window);
    QString message;
    const tq::SharedPicture result = engine.Run(run, source, source, context, message);
    if (!result && message.isEmpty()) tq::fuzz::Fail("a failed run without a message");
    if (result && !message.isEmpty()) tq::fuzz::Fail("a message after a successful run");
    return 0;
}
