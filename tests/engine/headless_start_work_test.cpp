// The headless run's hand-over point for start-up work done while the picture decodes:
// it comes after the decoding and before the effect, only for a run that gets that
// far, and what it throws is the run's failure.
#include "engine/effect_dispatch.h"
#include "engine/headless_mode.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <stdexcept>
#include <string>

namespace {

constexpr int kRecordingEffect = 9602;
std::string g_events;

void RecordsItsRun(const tq::SharedPicture&, QImage&, int, int, int, int, int, bool) { g_events += "effect;"; }

const QString kPhoto = QStringLiteral(TM_TESTDATA_DIR "/photos/chelsea.png");

QStringList Args(const QString& input, const QString& output) {
    return {"prog", "--wctest", input, output, "50", "50", "50", "50", "50", QString::number(kRecordingEffect)};
}

TEST(HeadlessStartWork, RunsBetweenDecodingAndTheEffect) {
    QTemporaryDir dir;
    const QString d = dir.path();
    tq::SetTestEffectProc(kRecordingEffect, RecordsItsRun);
    struct Case {
        QString input, output;
        bool throws;
        std::string events;
        QString status;
    } cases[] = {
        {kPhoto, d + "/o.png", false, "wait;effect;", "ok effect=9602 451x300 P=50,50,50,50,50"},
        {kPhoto, d + "/o.png", true, "wait;", "ERROR Exception: no built-in pictures"},
        {d + "/missing.png", d + "/o.png", false, "", "ERROR Exception: input not found: " + d + "/missing.png"},
        {kPhoto, d + "/o.bmp", false, "", "ERROR Exception: Invalid extension"},
    };
    for (const Case& c : cases) {
        g_events.clear();
        QFile::remove(c.output);
        const tq::WcTestOutcome outcome = tq::RunWcTest(Args(c.input, c.output), [&c] {
            g_events += "wait;";
            if (c.throws) throw std::runtime_error("no built-in pictures");
        });
        EXPECT_EQ(g_events, c.events) << c.status.toStdString();
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(QFile::exists(c.output), c.status.startsWith("ok"));
    }
    tq::SetTestEffectProc(kRecordingEffect, nullptr);
}

} // namespace
