// The decoder against the zstd command-line tool: data made here (empty to MiBs; words,
// random bytes, runs, far repeats) is packed by the tool at every level 1-22, with a
// long window, with checksums, from a pipe without a content size, and as joined
// frames, and must decode to exactly what `zstd -d` gives. A frame packed with a
// trained dictionary is refused. Skipped when the tool is missing (scripts/setup.sh
// installs it).
#include "brushes/zstd_decoder.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace tq {
namespace {

// Deterministic data: words from a small vocabulary, random bytes, byte runs.
QByteArray Words(size_t size, uint32_t seed) {
    static const char* const vocabulary[] = {"brush", "tip", "paint", "canvas", "stroke", "colour", "light", "shade"};
    QByteArray t;
    uint32_t s = seed;
    while (size_t(t.size()) < size) {
        s = s * 1103515245u + 12345u;
        t += vocabulary[(s >> 16) % 8];
        t += QByteArray::number((s >> 8) % 100);
        t += (s >> 4) % 13 == 0 ? '\n' : ' ';
    }
    t.truncate(qsizetype(size));
    return t;
}

QByteArray Random(size_t size, uint32_t seed) {
    QByteArray t(qsizetype(size), '\0');
    uint64_t s = seed * 0x9E3779B97F4A7C15ull + 1;
    for (qsizetype i = 0; i < t.size(); ++i) {
        s ^= s << 13, s ^= s >> 7, s ^= s << 17;
        t[i] = char(s >> 24);
    }
    return t;
}

QByteArray Runs(size_t size) {
    QByteArray t;
    for (int k = 0; size_t(t.size()) < size; ++k) t += QByteArray(1 + (k * 37) % 3000, char('a' + k % 26));
    t.truncate(qsizetype(size));
    return t;
}

// Text, random bytes and runs mixed, with the random part repeated at the end (a
// match 2 MiB back for a long window).
QByteArray Mixed(size_t size) {
    const QByteArray far = Random(size / 4, 9);
    QByteArray t = far + Words(size / 4, 3) + Runs(size / 4);
    return t + far;
}

class ZstdAgainstTheTool : public testing::Test {
protected:
    void SetUp() override {
        tool_ = QStandardPaths::findExecutable(QStringLiteral("zstd"));
        if (tool_.isEmpty()) GTEST_SKIP() << "zstd is not on PATH (apt-get install zstd); comparison skipped";
        ASSERT_TRUE(dir_.isValid());
    }
    QString Write(const QString& name, const QByteArray& bytes) {
        const QString path = dir_.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    QByteArray Read(const QString& path) {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        return f.readAll();
    }
    // Runs the tool; its standard output (from `input` on its standard input, if given).
    QByteArray Tool(const QStringList& arguments, const QString& input = QString()) {
        QProcess p;
        if (!input.isEmpty()) p.setStandardInputFile(input);
        p.start(tool_, arguments);
        EXPECT_TRUE(p.waitForFinished(-1));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return p.readAllStandardOutput();
    }
    // Packs `path` with `options`; the frame's bytes.
    QByteArray Pack(const QString& path, QStringList options) {
        return Tool(options << QStringLiteral("-q") << QStringLiteral("-c") << path);
    }
    // The frame decoded by the decoder and by `zstd -d` must be the same bytes.
    void ExpectSameAsTool(const QByteArray& frame, const std::string& what) {
        const QString packed = Write(QStringLiteral("frame.zst"), frame);
        const QByteArray theirs = Tool({QStringLiteral("-d"), QStringLiteral("-q"), QStringLiteral("-c"), packed});
        std::vector<uint8_t> ours;
        try {
            ours = ZstdDecompress(reinterpret_cast<const uint8_t*>(frame.constData()), size_t(frame.size()));
        } catch (const EZstdError& e) {
            ADD_FAILURE() << what << ": " << e.what();
            return;
        }
        ASSERT_EQ(ours.size(), size_t(theirs.size())) << what;
        EXPECT_TRUE(std::equal(ours.begin(), ours.end(), reinterpret_cast<const uint8_t*>(theirs.constData())))
            << what;
    }
    QString tool_;
    QTemporaryDir dir_;
};

TEST_F(ZstdAgainstTheTool, EveryLevelFromOneToTwentyTwo) {
    const QString input = Write(QStringLiteral("mixed"), Mixed(256 << 10));
    for (int level = 1; level <= 22; ++level) {
        QStringList options{QStringLiteral("-%1").arg(level)};
        if (level > 19) options << QStringLiteral("--ultra");
        ExpectSameAsTool(Pack(input, options), "level " + std::to_string(level));
    }
}

TEST_F(ZstdAgainstTheTool, SizesFromNothingToMebibytesAndEveryKindOfData) {
    const std::vector<std::pair<std::string, QByteArray>> inputs = {
        {"0 bytes", QByteArray()},
        {"1 byte", QByteArray("x")},
        {"words 100 KiB", Words(100 << 10, 1)},
        {"random 64 KiB", Random(64 << 10, 2)},
        {"runs 1 MiB", Runs(1 << 20)},
        {"mixed 4 MiB", Mixed(4 << 20)},
    };
    for (const auto& [name, bytes] : inputs) {
        const QString input = Write(QStringLiteral("input"), bytes);
        for (const char* level : {"-1", "-3", "-19"}) ExpectSameAsTool(Pack(input, {QString::fromLatin1(level)}), name + " " + level);
    }
}

TEST_F(ZstdAgainstTheTool, LongWindowChecksumsPipesAndJoinedFrames) {
    const QString mixed = Write(QStringLiteral("mixed"), Mixed(8 << 20));
    ExpectSameAsTool(Pack(mixed, {QStringLiteral("--long=27"), QStringLiteral("-5")}), "--long=27");
    ExpectSameAsTool(Pack(mixed, {QStringLiteral("--long=24"), QStringLiteral("-19")}), "--long=24 -19");
    ExpectSameAsTool(Pack(mixed, {QStringLiteral("--check"), QStringLiteral("-3")}), "--check");
    ExpectSameAsTool(Pack(mixed, {QStringLiteral("--no-check"), QStringLiteral("-3")}), "--no-check");
    // From a pipe: the header carries no content size.
    const QString words = Write(QStringLiteral("words"), Words(300 << 10, 5));
    const QByteArray piped = Tool({QStringLiteral("-q"), QStringLiteral("-c"), QStringLiteral("-7")}, words);
    ExpectSameAsTool(piped, "stdin");
    // Frames one after another, as `cat a.zst b.zst` joins them.
    const QString small = Write(QStringLiteral("small"), Random(1000, 7));
    ExpectSameAsTool(Pack(words, {QStringLiteral("-3")}) + Pack(small, {QStringLiteral("-1")}) + piped,
                     "joined frames");
    ExpectSameAsTool(Pack(Write(QStringLiteral("empty"), QByteArray()), {QStringLiteral("-3")}) +
                         Pack(words, {QStringLiteral("--check")}),
                     "an empty frame, then one more");
}

TEST_F(ZstdAgainstTheTool, AFramePackedWithATrainedDictionaryIsRefused) {
    QStringList samples;
    for (int i = 0; i < 200; ++i)
        samples << Write(QStringLiteral("sample%1.txt").arg(i), Words(400, uint32_t(100 + i)));
    const QString dictionary = dir_.filePath(QStringLiteral("dictionary"));
    Tool(QStringList{QStringLiteral("-q"), QStringLiteral("--train")} + samples +
         QStringList{QStringLiteral("--maxdict=4096"), QStringLiteral("-o"), dictionary});
    ASSERT_TRUE(QFile::exists(dictionary));
    const QByteArray frame =
        Pack(samples.front(), {QStringLiteral("-D"), dictionary, QStringLiteral("-3")});
    try {
        ZstdDecompress(reinterpret_cast<const uint8_t*>(frame.constData()), size_t(frame.size()));
        ADD_FAILURE() << "a dictionary frame decoded";
    } catch (const EZstdError& e) {
        EXPECT_STREQ(e.what(), "Zstandard dictionaries are not supported");
    }
}

} // namespace
} // namespace tq
