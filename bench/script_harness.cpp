// Runs a script headless on a photograph and writes the final picture, so that the
// script commands' looks can be checked by eye:
//   script_harness picture script.tqs out.png
// The built-in frames are the frame list (FRAME #0 is frame "1"), the built-in
// textures the texture list, the working brush sheet the brushstroke frame's atlas.
// Prints the time and the process's peak memory.
#include "core/picture_repository.h"
#include "effects/effect_table.h"
#include "engine/engine_start.h"
#include "engine/picture_decoding.h"
#include "scripting/script_engine.h"
#include "scripting/script_parser.h"

#include <QFile>
#include <QGuiApplication>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

// Takes the highest resident size since the process began, in kB. The six characters of "VmHWM:"
// are cut off, then stol passes over the blanks and stops before the unit. Without a readable
// status file the loop ends at once and the result is 0.
long PeakKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

// An empty slot becomes a null image, so that the lists main fills keep the repository's
// numbering.
QImage Entry(tq::PictureList& list, int index) {
    const tq::SharedPicture picture = list.Bitmap(index);
    return picture ? *picture : QImage();
}

} // namespace

int main(int argc, char** argv) {
    // Set only when the environment names no platform, so a caller can still choose one; it has to
    // precede the application object, which reads it.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s picture script.tqs out.png\n", argv[0]);
        return 2;
    }
    tq::InstallBuiltInEffects();
    const std::shared_ptr<tq::PictureRepository> repository = tq::CreateRepository();
    tq::StartEngine();

    const QImage photo = tq::DecodePictureFile(QString::fromLocal8Bit(argv[1]));
    if (photo.isNull()) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    QFile file(QString::fromLocal8Bit(argv[2]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[2]);
        return 1;
    }
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    std::vector<tq::ScriptCommand> commands;
    QStringList errors;
    if (!tq::ParseScript(lines, commands, errors)) {
        std::fprintf(stderr, "%s\n", qPrintable(errors.join(u'\n')));
        return 1;
    }

    tq::ScriptContext context;
    for (int i = 0; i < repository->FrameList.Count(); ++i) context.FrameBitmaps.push_back(Entry(repository->FrameList, i));
    for (int i = 0; i < repository->TextureList.Count(); ++i)
        context.TextureBitmaps.push_back(Entry(repository->TextureList, i));
    // front() on an empty vector is undefined, hence the two checks; with an empty list the
    // current bitmap keeps its default.
    if (!context.FrameBitmaps.empty()) context.CurrentFrameBitmap = context.FrameBitmaps.front();
    if (!context.TextureBitmaps.empty()) context.CurrentTextureBitmap = context.TextureBitmaps.front();
    context.FrameMarginColor = 0xFFFFFFFFu;
    context.FrameMarginSize = 20;
    context.TextureStrength = 50;
    context.BrushAtlas = repository->Brushes.Get();

    const tq::SharedPicture picture = tq::MakeImage(photo);
    // No window is passed, so nothing here receives the working picture or the window settings a
    // script makes.
    tq::ScriptEngine engine(nullptr);
    QString error;
    // A steady clock is not moved by changes to the system time. Only the run lies between the two
    // readings, not the decoding or the saving.
    const auto start = std::chrono::steady_clock::now();
    const tq::SharedPicture result = engine.Run(commands, picture, picture, context, error);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!result) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    if (!result->save(QString::fromLocal8Bit(argv[3]))) {
        std::fprintf(stderr, "cannot write %s\n", argv[3]);
        return 1;
    }
    // Both sizes are printed because a script may resize the picture. The peak, unlike the time,
    // covers the whole process, including start-up, decoding and saving; the division by 1024
    // drops the fraction, so 2047 kB prints as 1 MB.
    std::printf("%dx%d -> %dx%d  %.3f s  peak %ld MB\n", photo.width(), photo.height(), result->width(),
                result->height(), seconds, PeakKilobytes() / 1024);
    return 0;
}
