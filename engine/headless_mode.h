#pragma once
// Headless test mode: "--wctest <input> <output> [P1..P5] [effect]" runs one effect on
// one picture file with no window, writes the result and "wctest_status.txt" beside it.
#include <QImage>
#include <QString>
#include <QStringList>

namespace tq {

struct WcTestOutcome {
    bool ran = false;   // the switch was present
    bool ok = false;    // the status line is "ok ..."
    QString status;     // the status line
};

// Looks for "--wctest" (ASCII case-insensitive) in args[1..]; when present runs the
// test. An application object must exist (the caller makes an offscreen one).
WcTestOutcome RunWcTest(const QStringList& args);

// The output folder of the running test mode (with a trailing "/"), empty otherwise.
QString WcTestDumpDir();

// Decodes a picture file honouring its EXIF orientation, with the reader's
// allocation limit raised for very large pictures. Null when undecodable.
QImage DecodePictureFile(const QString& path);

// Encodes by extension: ".jpg"/".jpeg" JPEG and ".webp" WebP at `quality`, ".png"
// PNG (lossless). Throws Exception("Invalid extension") for any other extension and
// Exception on a write failure.
void EncodePictureFile(const QImage& image, const QString& path, int quality);

} // namespace tq
