/*
 * Drives the eraser's neural fill against a fake ONNX runtime that records each call and counts
 * the objects still alive. A test plants model and library files in a temporary program folder,
 * calls EraserInpaint, and compares the result, the load state and the recorded calls. The first
 * call that passes the size checks loads the runtime; success or failure is then kept until
 * ResetEraserNetForTesting. Tests that need a second load must therefore reset both the fake and
 * the eraser.
 */
#include "brushes/eraser_net.h"

#include "fake_onnx_runtime.h"
#include "gfx/parallel.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cfenv>
#include <latch>
#include <thread>

#include <sys/stat.h>

namespace tq {
namespace {

using fake::Runtime;

// A program folder of its own, the fake runtime behind the loader.
class EraserNet : public ::testing::Test {
protected:
    // The folder names end in a slash because paths are made by plain joining. The fake is reset
    // before the eraser gets its loader, so each test starts with no recorded calls and a load not
    // yet tried.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        root_ = dir_.path().toStdString() + "/";
        program_ = root_ + "MacOS/";
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(program_ + "EraserNN")));
        Runtime().Reset();
        ResetEraserNetForTesting(&fake::Loader(), program_);
    }
    // Takes the fake loader and the temporary folder out again, since the eraser's load state
    // outlives the fixture.
    void TearDown() override { ResetEraserNetForTesting(nullptr, {}); }

    // An empty file at `relative` (to the program folder), made with mode 0644.
    std::string Plant(const std::string& relative) {
        // A relative name starting with ../ lands beside the program folder, which the test for
        // planted files uses.
        const std::string path = program_ + relative;
        QDir().mkpath(QFileInfo(QString::fromStdString(path)).path());
        QFile f(QString::fromStdString(path));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
        f.close();
        // The mode is set explicitly because the umask decides it otherwise: a umask of 002 would
        // leave 0664, and group-writable files are skipped.
        chmod(path.c_str(), 0644);
        return path;
    }
    void PlantBoth() {
        Plant("EraserNN/migan_pipeline_v2.onnx");
        Plant("libonnxruntime.so");
    }

    QTemporaryDir dir_;
    std::string root_, program_;
};

// An opaque w x h block whose pixel i has red i, green 2i, blue 3i (mod 256).
PixelWords Opaque(int w, int h) {
    // The three channels differ at most indices, so swapped planes show up: pixel 10 is red 10,
    // green 20, blue 30.
    PixelWords p(size_t(w) * h);
    for (size_t i = 0; i < p.size(); ++i) p[i] = 0xFF000000u | ((i & 0xFF) << 16) | (((2 * i) & 0xFF) << 8) | ((3 * i) & 0xFF);
    return p;
}

BytePlane HoleAt(int w, int h, std::initializer_list<int> indices) {
    BytePlane m(size_t(w) * h, 0);
    for (int i : indices) m[size_t(i)] = 1;
    return m;
}

TEST_F(EraserNet, RunsAnEightByEightBlockAndKeepsTheUnmaskedPixels) {
    PlantBoth();
    const PixelWords pixels = Opaque(8, 8);
    // The first pixel, an inner one (9 is row 1, column 1) and the last one, so a shift by one in
    // either direction is noticed.
    const BytePlane mask = HoleAt(8, 8, {0, 9, 63});
    const PixelWords result = EraserInpaint(pixels, mask, 8, 8);
    ASSERT_EQ(result.size(), 64u);
    for (size_t i = 0; i < 64; ++i) {
        if (mask[i])
            EXPECT_EQ(result[i], 0xFF808080u) << i;
        else
            EXPECT_EQ(result[i], pixels[i]) << i;
    }
    EXPECT_EQ(EraserLoadState(), kNetReady);

    // The order matters: the options go as soon as the session exists, and the output's data is
    // read before its shape info and the three values (two inputs, one output) are released.
    // Environment and session are not released, because later calls use them again.
    const std::vector<std::string> expected = {
        "OrtGetApiBase", "GetApi(13)", "CreateEnv", "CreateSessionOptions", "SetIntraOpNumThreads", "CreateSession",
        "ReleaseSessionOptions", "CreateCpuMemoryInfo", "CreateTensorWithDataAsOrtValue",
        "CreateTensorWithDataAsOrtValue", "Run", "GetTensorTypeAndShape", "GetDimensionsCount", "GetDimensions",
        "GetTensorMutableData", "ReleaseTensorTypeAndShapeInfo", "ReleaseValue", "ReleaseValue", "ReleaseValue"};
    EXPECT_EQ(Runtime().calls, expected);
    EXPECT_EQ(Runtime().opened, std::vector<std::string>{program_ + "libonnxruntime.so"});
    EXPECT_EQ(Runtime().modelPath, program_ + "EraserNN/migan_pipeline_v2.onnx");
    EXPECT_EQ(Runtime().logLevel, 3);
    EXPECT_EQ(Runtime().logId, "Tintoramique");
    EXPECT_EQ(Runtime().inputNames, (std::vector<std::string>{"image", "mask"}));
    EXPECT_EQ(Runtime().outputNames, std::vector<std::string>{"result"});
    ASSERT_EQ(Runtime().inputShapes.size(), 2u);
    // Batch, channels, height, width. The image has three channels and the mask one.
    EXPECT_EQ(Runtime().inputShapes[0], (std::vector<int64_t>{1, 3, 8, 8}));
    EXPECT_EQ(Runtime().inputShapes[1], (std::vector<int64_t>{1, 1, 8, 8}));
    // Planar red, green, blue; the mask says 255 = keep, 0 = fill.
    ASSERT_EQ(Runtime().inputs.size(), 2u);
    const auto& image = Runtime().inputs[0];
    const auto& keep = Runtime().inputs[1];
    // 3 planes of 8 * 8 = 64 bytes make 192, so pixel 10 is found at 10, 74 and 138.
    ASSERT_EQ(image.size(), 192u);
    EXPECT_EQ(image[10], 10);
    EXPECT_EQ(image[64 + 10], 20);
    EXPECT_EQ(image[128 + 10], 30);
    EXPECT_EQ(keep[0], 0);
    EXPECT_EQ(keep[9], 0);
    EXPECT_EQ(keep[1], 255);
    EXPECT_EQ(Runtime().valuesAlive, 0);
    EXPECT_EQ(Runtime().shapeInfosAlive, 0);
    EXPECT_EQ(Runtime().optionsAlive, 0);
}

// Both sides must be at least 8 and both arrays must hold w * h entries. These checks come before
// the load, so the state stays untried and a later good call can still load.
TEST_F(EraserNet, SmallBlocksAndShortArraysNeverTouchTheRuntime) {
    PlantBoth();
    EXPECT_TRUE(EraserInpaint(Opaque(7, 8), HoleAt(7, 8, {0}), 7, 8).empty());
    EXPECT_TRUE(EraserInpaint(Opaque(8, 7), HoleAt(8, 7, {0}), 8, 7).empty());
    EXPECT_TRUE(EraserInpaint(Opaque(8, 7), HoleAt(8, 8, {0}), 8, 8).empty());  // pixels short
    EXPECT_TRUE(EraserInpaint(Opaque(8, 8), HoleAt(8, 7, {0}), 8, 8).empty());  // mask short
    EXPECT_TRUE(Runtime().calls.empty());
    EXPECT_TRUE(Runtime().opened.empty());
    EXPECT_EQ(EraserLoadState(), kNetNotTried);
}

TEST_F(EraserNet, OnePixelNotFullyOpaqueGivesNothing) {
    PlantBoth();
    PixelWords pixels = Opaque(8, 8);
    // An alpha of 0xFE in a single kept pixel is enough to refuse the whole block, before any
    // tensor is made.
    pixels[40] = (pixels[40] & 0x00FFFFFFu) | 0xFE000000u;  // outside the hole
    EXPECT_TRUE(EraserInpaint(pixels, HoleAt(8, 8, {0}), 8, 8).empty());
    EXPECT_EQ(Runtime().Count("Run"), 0);
    EXPECT_EQ(Runtime().Count("CreateTensorWithDataAsOrtValue"), 0);
}

TEST_F(EraserNet, AnAllZeroMaskStillRunsAndGivesThePixels) {
    PlantBoth();
    const PixelWords pixels = Opaque(9, 8);
    // A 9 x 8 block has 72 pixels. None is masked, so the result equals the input, yet the network
    // still runs once.
    EXPECT_EQ(EraserInpaint(pixels, BytePlane(72, 0), 9, 8), pixels);
    EXPECT_EQ(Runtime().Count("Run"), 1);
}

TEST_F(EraserNet, AnOutputOfAnotherShapeGivesNothingAndIsReleased) {
    PlantBoth();
    // Wrong width, height, channel count, batch and number of dimensions. The last two hold 192
    // elements like the right shape, so comparing element counts alone would let them through.
    const std::vector<std::vector<int64_t>> shapes = {{1, 3, 8, 9}, {1, 3, 9, 8}, {1, 1, 8, 8}, {2, 3, 8, 8}, {1, 3, 8, 8, 1}, {3, 8, 8}};
    for (const auto& shape : shapes) {
        Runtime().outputShape = shape;
        EXPECT_TRUE(EraserInpaint(Opaque(8, 8), HoleAt(8, 8, {3}), 8, 8).empty()) << shape.size();
        EXPECT_EQ(Runtime().valuesAlive, 0);
        EXPECT_EQ(Runtime().shapeInfosAlive, 0);
    }
    // The shape is checked before the data pointer is asked for, so a smaller output is never read
    // past its end.
    EXPECT_EQ(Runtime().Count("GetTensorMutableData"), 0);
}

// A load step that fails: empty, state 2, the status and everything made so far
// released, never tried again even when the files are replaced.
TEST_F(EraserNet, AFailedLoadStepIsFinal) {
    // The failing step, and the release calls that must each have happened exactly once by the
    // time EraserInpaint returns.
    struct Case {
        const char* step;
        std::vector<std::string> released;
    };
    // The later the step, the more there is to undo. A failing CreateEnv leaves nothing to
    // release, while a failing CreateCpuMemoryInfo comes after the session was made and has to
    // give that back too.
    const Case cases[] = {
        {"CreateEnv", {}},
        {"CreateSessionOptions", {"ReleaseEnv"}},
        {"SetIntraOpNumThreads", {"ReleaseSessionOptions", "ReleaseEnv"}},
        {"CreateSession", {"ReleaseSessionOptions", "ReleaseEnv"}},
        {"CreateCpuMemoryInfo", {"ReleaseSessionOptions", "ReleaseSession", "ReleaseEnv"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        // A failure is kept, so without both resets the second case would return at once and never
        // reach its own step.
        Runtime().Reset();
        ResetEraserNetForTesting(&fake::Loader(), program_);
        PlantBoth();
        Runtime().failing = {c.step};
        EXPECT_TRUE(EraserInpaint(Opaque(8, 8), HoleAt(8, 8, {1}), 8, 8).empty());
        EXPECT_EQ(EraserLoadState(), kNetFailed);
        EXPECT_EQ(Runtime().statusesAlive, 0);
        // The message ends in the two UTF-8 bytes of an accented e, so text outside ASCII has to
        // come through unchanged. It must be read while the status is still alive.
        EXPECT_EQ(Runtime().errorMessageTaken, std::string(c.step) + " failed \xC3\xA9");
        for (const std::string& r : c.released) EXPECT_EQ(Runtime().releases[r], 1) << r;
        EXPECT_EQ(Runtime().optionsAlive, 0);
        // Files replaced, the step healed: still nothing, no call at all.
        Runtime().failing.clear();
        // Comparing the call count proves that the second attempt does not reach the runtime,
        // which an empty result alone would not show.
        const size_t before = Runtime().calls.size();
        PlantBoth();
        Plant("libonnxruntime.so.1");
        EXPECT_TRUE(EraserInpaint(Opaque(8, 8), HoleAt(8, 8, {1}), 8, 8).empty());
        EXPECT_EQ(Runtime().calls.size(), before);
        EXPECT_EQ(EraserLoadState(), kNetFailed);
    }
}

// An inference step that fails: empty, every runtime object of the call released;
// the session stays and the next call runs.
TEST_F(EraserNet, AFailedInferenceStepReleasesEverything) {
    const char* steps[] = {"CreateTensorWithDataAsOrtValue", "Run", "GetTensorTypeAndShape", "GetDimensionsCount",
                           "GetDimensions", "GetTensorMutableData"};
    PlantBoth();
    // The steps share one loaded session. After each failure the step is healed and a full result
    // of 64 pixels is expected, so a failed call may not spoil the session.
    for (const char* step : steps) {
        SCOPED_TRACE(step);
        Runtime().failing = {step};
        EXPECT_TRUE(EraserInpaint(Opaque(8, 8), HoleAt(8, 8, {1}), 8, 8).empty());
        EXPECT_EQ(Runtime().valuesAlive, 0);
        EXPECT_EQ(Runtime().shapeInfosAlive, 0);
        EXPECT_EQ(Runtime().statusesAlive, 0);
        Runtime().failing.clear();
        EXPECT_EQ(EraserInpaint(Opaque(8, 8), HoleAt(8, 8, {1}), 8, 8).size(), 64u);
    }
    // Twelve calls, six failing and six good, on a single load.
    EXPECT_EQ(Runtime().Count("CreateEnv"), 1);
}

TEST_F(EraserNet, LoadStopsWithoutAModelALibraryOrAnEntry) {
    // What is planted and how the fake library misbehaves; opens is the number of libraries the
    // loader may try before giving up.
    struct Case {
        const char* name;
        bool model, library, unloadable, noEntry, nullBase, nullTable;
        size_t opens;
    };
    // Without a model or a library file nothing is opened. In the other cases the one library is
    // opened, and loading stops before CreateEnv.
    const Case cases[] = {
        {"no model", false, true, false, false, false, false, 0},
        {"no library", true, false, false, false, false, false, 0},
        {"library does not load", true, true, true, false, false, false, 1},
        {"no entry point", true, true, false, true, false, false, 1},
        {"no api base", true, true, false, false, true, false, 1},
        {"no table of version 13", true, true, false, false, false, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Runtime().Reset();
        ResetEraserNetForTesting(&fake::Loader(), program_);
        // Files of the case before would still be there, so the folder is emptied and built again.
        QDir(QString::fromStdString(program_)).removeRecursively();
        QDir().mkpath(QString::fromStdString(program_ + "EraserNN"));
        if (c.model) Plant("EraserNN/migan_pipeline_v2.onnx");
        if (c.library) Plant("libonnxruntime.so");
        if (c.unloadable) Runtime().unloadable = {"libonnxruntime.so"};
        Runtime().noEntryPoint = c.noEntry;
        Runtime().nullApiBase = c.nullBase;
        Runtime().nullTable = c.nullTable;
        EXPECT_TRUE(EraserInpaint(Opaque(8, 8), HoleAt(8, 8, {1}), 8, 8).empty());
        EXPECT_EQ(EraserLoadState(), kNetFailed);
        EXPECT_EQ(Runtime().opened.size(), c.opens);
        EXPECT_EQ(Runtime().Count("CreateEnv"), 0);
    }
}

TEST_F(EraserNet, TheSecondLibraryNameIsTriedWhenTheFirstDoesNotLoad) {
    Plant("EraserNN/migan_pipeline_v2.onnx");
    Plant("EraserNN/libonnxruntime.so");
    Plant("EraserNN/libonnxruntime.so.1");
    // The name is matched without its folder. Both files lie in EraserNN, so the .so is tried
    // first and the .so.1 after it fails.
    Runtime().unloadable = {"libonnxruntime.so"};
    EXPECT_EQ(EraserInpaint(Opaque(8, 8), HoleAt(8, 8, {1}), 8, 8).size(), 64u);
    EXPECT_EQ(Runtime().opened, (std::vector<std::string>{program_ + "EraserNN/libonnxruntime.so",
                                                          program_ + "EraserNN/libonnxruntime.so.1"}));
}

// Folders outside the install, files others may write and links that leave the
// program folder are never used.
TEST_F(EraserNet, PlantedWritableOrEscapingCandidatesAreSkipped) {
    // Planted in the old bundle folders beside the program folder.
    Plant("../Frameworks/libonnxruntime.so");
    Plant("../Resources/EraserNN/migan_pipeline_v2.onnx");
    Plant("../Resources/migan_pipeline_v2.onnx");
    EXPECT_EQ(EraserWhere(), NetWhere::None);
    Plant("EraserNN/migan_pipeline_v2.onnx");
    // EraserWhere looks for the model alone.
    EXPECT_EQ(EraserWhere(), NetWhere::Program);  // even with no library in the program's folders
    EXPECT_TRUE(EraserInpaint(Opaque(8, 8), HoleAt(8, 8, {1}), 8, 8).empty());
    EXPECT_TRUE(Runtime().opened.empty());

    // Each case spoils a good model file in one way; spoil gets the path of that file.
    struct Case {
        const char* name;
        std::function<void(const std::string& model)> spoil;
    };
    // Beside the program folder, not in it, so a link to this file leads out.
    const std::string outside = root_ + "elsewhere.onnx";
    const Case cases[] = {
        {"group-writable file", [](const std::string& m) { chmod(m.c_str(), 0664); }},
        {"world-writable file", [](const std::string& m) { chmod(m.c_str(), 0646); }},
        {"group-writable folder", [this](const std::string&) { chmod((program_ + "EraserNN").c_str(), 0775); }},
        {"link leaving the program folder",
         [&](const std::string& m) {
             QFile::remove(QString::fromStdString(m));
             QFile f(QString::fromStdString(outside));
             f.open(QIODevice::WriteOnly);
             f.close();
             // The target gets a harmless mode, so the place it lies in is the only reason left to
             // refuse the link.
             chmod(outside.c_str(), 0644);
             ASSERT_EQ(symlink(outside.c_str(), m.c_str()), 0);
         }},
        {"link into another folder of the program",
         [this](const std::string& m) {
             QFile::remove(QString::fromStdString(m));
             // The plugins folder is inside the program folder but is not searched for models, and
             // a link into it must be refused as well.
             QDir().mkpath(QString::fromStdString(program_ + "plugins"));
             const std::string inner = program_ + "plugins/model.onnx";
             QFile f(QString::fromStdString(inner));
             f.open(QIODevice::WriteOnly);
             f.close();
             chmod(inner.c_str(), 0644);
             ASSERT_EQ(symlink(inner.c_str(), m.c_str()), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(QString::fromStdString(program_)).removeRecursively();
        QDir().mkpath(QString::fromStdString(program_ + "EraserNN"));
        // The mode is set again because the umask may leave a new folder group-writable, which
        // would already count as spoiled.
        chmod((program_ + "EraserNN").c_str(), 0755);
        const std::string model = Plant("EraserNN/migan_pipeline_v2.onnx");
        // The model must be found before it is spoiled, otherwise None afterwards would prove
        // nothing. This also shows that EraserWhere looks at the disk again, since the load above
        // has already failed for good.
        ASSERT_EQ(EraserWhere(), NetWhere::Program);
        c.spoil(model);
        EXPECT_EQ(EraserWhere(), NetWhere::None);
    }
    // A library others may write is not opened either.
    Runtime().Reset();
    // The load failed earlier in this test and would not be tried again. Without the reset no
    // library would be opened whatever its mode, and the check would pass for the wrong reason.
    ResetEraserNetForTesting(&fake::Loader(), program_);
    QDir(QString::fromStdString(program_)).removeRecursively();
    QDir().mkpath(QString::fromStdString(program_ + "EraserNN"));
    chmod((program_ + "EraserNN").c_str(), 0755);
    Plant("EraserNN/migan_pipeline_v2.onnx");
    chmod(Plant("libonnxruntime.so").c_str(), 0666);
    EXPECT_TRUE(EraserInpaint(Opaque(8, 8), HoleAt(8, 8, {1}), 8, 8).empty());
    EXPECT_TRUE(Runtime().opened.empty());
}

TEST_F(EraserNet, ALinkBetweenTheSearchFoldersIsFine) {
    // The file lies in the program folder itself, which is searched too, so the link in EraserNN
    // leads from one search folder to the other.
    const std::string model = Plant("migan_pipeline_v2.onnx");
    const std::string link = program_ + "EraserNN/migan_pipeline_v2.onnx";
    ASSERT_EQ(symlink(model.c_str(), link.c_str()), 0);
    Plant("libonnxruntime.so");
    EXPECT_EQ(EraserInpaint(Opaque(8, 8), HoleAt(8, 8, {1}), 8, 8).size(), 64u);
    // The runtime gets the path as it was found, not the target of the link.
    EXPECT_EQ(Runtime().modelPath, link);
}

TEST_F(EraserNet, SearchFoldersAndNoAddOn) {
    // EraserNN comes before the program folder, so a model or library there wins over one of the
    // same name further up.
    EXPECT_EQ(EraserSearchDirs(), (std::vector<std::string>{program_ + "EraserNN/", program_}));
    EXPECT_FALSE(EraserAddOnAvailable());
    EXPECT_EQ(EraserWhere(), NetWhere::None);
    Plant("migan_pipeline_v2.onnx");
    EXPECT_EQ(EraserWhere(), NetWhere::Program);
}

TEST_F(EraserNet, ConcurrentFirstCallsLoadOnce) {
    PlantBoth();
    constexpr int kThreads = 6;
    std::latch start(kThreads);
    std::atomic<int> results{0};
    std::vector<std::thread> threads;
    for (int k = 0; k < kThreads; ++k)
        threads.emplace_back([&] {
            // The latch holds the threads until the sixth arrives, so their first calls come as
            // close together as possible.
            start.arrive_and_wait();
            if (EraserInpaint(Opaque(8, 8), HoleAt(8, 8, {1}), 8, 8).size() == 64) ++results;
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(Runtime().Count("CreateEnv"), 1);
    EXPECT_EQ(Runtime().Count("CreateSession"), 1);
    EXPECT_EQ(Runtime().opened.size(), 1u);
    // Just one thread has to get a full result; a call that meets another one at work may come
    // back empty. After the join a further call must succeed.
    EXPECT_GE(results.load(), 1);
    EXPECT_EQ(Runtime().valuesAlive, 0);
    EXPECT_EQ(EraserInpaint(Opaque(8, 8), HoleAt(8, 8, {1}), 8, 8).size(), 64u);
}

// Traps the caller enabled are off while the runtime runs and back afterwards, on
// the good path and on a failing one.
TEST_F(EraserNet, TheFloatingPointEnvironmentIsRestored) {
    PlantBoth();
    for (const char* failing : {"", "Run", "CreateSession"}) {
        SCOPED_TRACE(failing);
        if (*failing) Runtime().failing = {failing};
        // feenableexcept makes a division by zero or an invalid operation raise a signal, so
        // numeric code inside the runtime could end the process if the traps stayed on.
        feenableexcept(FE_DIVBYZERO | FE_INVALID);
        const int before = fegetexcept();
        EraserInpaint(Opaque(8, 8), HoleAt(8, 8, {1}), 8, 8);
        const int after = fegetexcept();
        // The traps go off before the checks, so the rest of the test does not run with them;
        // after was read first for that reason.
        fedisableexcept(FE_ALL_EXCEPT);
        EXPECT_EQ(after, before);
        if (!*failing) EXPECT_EQ(Runtime().exceptsDuringRun, 0);
        Runtime().failing.clear();
    }
}

TEST_F(EraserNet, TheSessionFollowsTheThreadLimit) {
    // A fixed count of 6 makes the expected numbers independent of the machine: a limit of 3 stays
    // 3, automatic gives 6 - 2 = 4, and 9 is cut to 6.
    SetCpuCountForTesting(6);
    SetThreadLimit(3);
    EXPECT_EQ(EraserIntraOpThreads(), 3);
    SetThreadLimit(0);  // automatic: 6 CPUs less two
    EXPECT_EQ(EraserIntraOpThreads(), 4);
    SetThreadLimit(9);  // a limit above the CPU count
    EXPECT_EQ(EraserIntraOpThreads(), 6);
    PlantBoth();
    // The thread count goes into the session options, so it is the value at load time that counts,
    // here 6.
    EraserInpaint(Opaque(8, 8), HoleAt(8, 8, {1}), 8, 8);
    EXPECT_EQ(Runtime().intraOpThreads, 6);
    SetThreadLimit(0);
    SetCpuCountForTesting(0);
    SetThreadLimit(0);

    Runtime().Reset();
    // The first session keeps its thread count, so a new load is needed to see what -1 does.
    ResetEraserNetForTesting(&fake::Loader(), program_);
    SetEraserIntraOpThreads(-1);
    EraserInpaint(Opaque(8, 8), HoleAt(8, 8, {1}), 8, 8);
    // A negative count reaches the runtime as 0, with which ONNX Runtime chooses the number of
    // threads itself.
    EXPECT_EQ(Runtime().intraOpThreads, 0);
    SetThreadLimit(0);
}

} // namespace
} // namespace tq
