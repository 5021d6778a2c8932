// The script parser: any text as a script. The result must agree with the messages,
// every message must name its line, and the commands must come in line order.
#include "fuzz_support.h"
#include "scripting/script_parser.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    tq::fuzz::StartApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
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
    return 0;
}
