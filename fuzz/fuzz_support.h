#pragma once
// Shared set-up of the fuzz targets: an application object on the offscreen platform
// (image plugins and fonts need one) and a private scratch folder for the inputs
// that the readers take as files.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QString>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdint>
#include <cstdlib>

namespace tq::fuzz {

// Makes the application object once; libFuzzer's own arguments are not Qt's business,
// so Qt gets the program name only.
inline void StartApplication(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int qtArgc = 1;
    static char* qtArgv[] = {(*argc > 0 ? (*argv)[0] : const_cast<char*>("fuzz")), nullptr};
    static QGuiApplication* app = new QGuiApplication(qtArgc, qtArgv);
    (void)app;
}

// The scratch folder, removed when the process ends normally.
inline QString ScratchFolder() {
    static QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "fuzz: cannot make a scratch folder\n");
        std::abort();
    }
    return dir.path();
}

// Writes the input as a file; aborts when the scratch folder cannot be written, since
// the run would then test nothing.
inline void WriteInput(const QString& path, const uint8_t* data, size_t size) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size)) != static_cast<qint64>(size)) {
        std::fprintf(stderr, "fuzz: cannot write %s\n", qPrintable(path));
        std::abort();
    }
}

// Reads the last byte of every row of a decoded picture, so that a row shorter than
// the picture says is found by the address checker.
inline void ReadEveryRow(const QImage& image) {
    uint32_t sum = 0;
    for (int y = 0; y < image.height(); ++y) sum += image.constScanLine(y)[image.bytesPerLine() - 1];
    asm volatile("" : : "r"(sum));
}

// A broken rule found by a target: reported like a crash, so the input is kept.
[[noreturn]] inline void Fail(const char* what) {
    std::fprintf(stderr, "fuzz: %s\n", what);
    std::abort();
}

} // namespace tq::fuzz
