// The settings file reader: any bytes as "settings.txt", then the advanced settings
// read from it, then one value stored and read back after a fresh load.
#include "core/advanced_settings.h"
#include "core/settings.h"
#include "fuzz_support.h"

#include <QDir>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace {

bool ForbiddenInSuffix(QChar c) {
    return c.unicode() < 0x20 || QStringLiteral("\\/:*?\"<>|").contains(c);
}

// The ranges the advanced settings promise, whatever the file held.
void CheckAdvancedSettings() {
    using namespace tq;
    if (AdvJpegQuality < 1 || AdvJpegQuality > 100) fuzz::Fail("jpeg quality out of 1..100");
    if (AdvDpi < 10 || AdvDpi > 4800) fuzz::Fail("dpi out of 10..4800");
    if (AdvSuffix.isEmpty()) fuzz::Fail("empty file-name suffix");
    for (QChar c : AdvSuffix)
        if (ForbiddenInSuffix(c)) fuzz::Fail("file-name suffix holds a forbidden character");
    if (!AdvBatchFormat.isEmpty() && AdvBatchFormat != QLatin1String(".jpg") &&
        AdvBatchFormat != QLatin1String(".png") && AdvBatchFormat != QLatin1String(".webp"))
        fuzz::Fail("unknown batch format");
    if (AdvSvgOpenSize != -1 && AdvSvgOpenSize != 0 && (AdvSvgOpenSize < 64 || AdvSvgOpenSize > 8192))
        fuzz::Fail("SVG open size out of range");
    if (!(AdvContourWidth >= 0.1f && AdvContourWidth <= 50.0f)) fuzz::Fail("contour width out of 0.1..50");
    if (AdvContourColor != 0 && (AdvContourColor >> 24) != 0xFF) fuzz::Fail("contour colour not opaque");
    if (AdvCanvasColor == 0) fuzz::Fail("no canvas colour");
    if (AdvCores < 0) fuzz::Fail("negative core count");
}

// A key the store accepts, taken from the first line of the input when it has one.
QString KeyFrom(const QByteArray& bytes) {
    const QString first = QString::fromUtf8(bytes.left(64)).section(QLatin1Char('\n'), 0, 0);
    const QString name = first.section(QLatin1Char('='), 0, 0);
    if (name.isEmpty() || name.contains(u'\r') || name.contains(u'\n') || name.contains(u'=') ||
        name.contains(QChar(0)))
        return QStringLiteral("fuzzkey");
    return name;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    tq::fuzz::StartApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString base = tq::fuzz::ScratchFolder();
    // The folder the store reads from, fresh for every input (an unreadable file is
    // renamed aside inside it).
    QDir folder(QDir(base).filePath(QStringLiteral("Tintoramique")));
    folder.removeRecursively();
    if (!QDir().mkpath(folder.path())) tq::fuzz::Fail("cannot make the settings folder");
    tq::fuzz::WriteInput(folder.filePath(QStringLiteral("settings.txt")), data, size);

    tq::SetSettingsBaseFolderForTesting(base);
    tq::ResetAdvancedSettingsForTesting();
    tq::LoadAdvancedSettings();
    CheckAdvancedSettings();

    // A value stored is the value read after the file is loaded anew.
    const QString key = KeyFrom(QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    const QString value = QStringLiteral("v=\u00e9\u4e2d 1");
    tq::SetSetting(key, value);
    tq::SetSettingsBaseFolderForTesting(base);
    if (tq::GetSetting(key) != value) tq::fuzz::Fail("a stored value did not survive a fresh load");

    tq::ResetAdvancedSettingsForTesting();
    return 0;
}
