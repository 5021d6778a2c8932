/*
 * Fills the masked pixels of a block by running an ONNX model, and turns a failure into an empty
 * result so that the caller can fill another way. The first EraserInpaint call that gets past the
 * size checks loads the library and the session under g_eraserLock; each call then copies the
 * handles under that lock and runs the model outside it. The load state is set to failed before
 * loading starts and to ready after the handles are stored, so an early return or an exception
 * leaves it failed. The model and the library must both pass AcceptableCandidate before they are
 * used.
 */
#include "brushes/eraser_net.h"

#include "brushes/onnx_runtime_api.h"
#include "brushes/runtime_loader.h"
#include "core/debug_log.h"
#include "gfx/exceptions.h"
#include "gfx/parallel.h"

#include <QString>

#include <atomic>
#include <cfenv>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace tq {

namespace {

std::mutex g_eraserLock;                   // guards the load and the handles below
std::atomic<int> g_loadState{kNetNotTried}; // read without the lock by the quick refusal
std::atomic<int> g_intraOpThreads{0};
RuntimeLoader* g_loader = nullptr;          // null: the system's
std::string g_programFolderOverride;
const ort::ApiTable* g_table = nullptr;
ort::Env* g_env = nullptr;
ort::Session* g_session = nullptr;
ort::MemoryInfo* g_memoryInfo = nullptr;

// Same order as the inputs array given to Run: the picture first, then the keep plane.
const char* const kInputNames[2] = {"image", "mask"};
const char* const kOutputNames[1] = {"result"};

// Runs `release` at the end of the scope unless dismissed.
template <typename F>
class ScopeGuard {
public:
    explicit ScopeGuard(F f) : f_(std::move(f)) {}
    ~ScopeGuard() {
        if (active_) f_();
    }
    ScopeGuard(const ScopeGuard&) = delete;
    ScopeGuard& operator=(const ScopeGuard&) = delete;
    void Dismiss() { active_ = false; }

private:
    F f_;
    bool active_ = true;
};

std::string ProgramFolder() {
    if (!g_programFolderOverride.empty()) return g_programFolderOverride;
    char buffer[PATH_MAX];
    // readlink writes no terminating zero, so the string is built from the returned length.
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    std::string exe(buffer, size_t(n));
    const size_t slash = exe.rfind('/');
    // The slash stays, so file names can be appended directly: /opt/app/bin gives /opt/app/.
    return slash == std::string::npos ? std::string() : exe.substr(0, slash + 1);
}

std::string RealPath(const std::string& path) {
    char buffer[PATH_MAX];
    if (!realpath(path.c_str(), buffer)) return {};
    return buffer;
}

// Looks at the group and other write bits: mode 0664 gives true, 0644 gives false.
bool WritableByOthers(const struct stat& st) { return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0; }

// True when `path` names a regular file (links followed) that the program may use:
// its real path lies in one of the search folders, and neither it nor its folder can be
// written by anyone but the owner. A missing file is refused silently, anything
// else with a line in the debug log.
bool AcceptableCandidate(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const std::string real = RealPath(path);
    // If the real path is empty, rfind gives npos and npos + 1 is 0, so the folder is empty too
    // and matches no search folder.
    const std::string realFolder = real.substr(0, real.rfind('/') + 1);
    bool inside = false;
    for (const std::string& dir : EraserSearchDirs()) {
        const std::string realDir = RealPath(dir);
        // RealPath gives a folder without its final slash while realFolder keeps it, hence the
        // added "/".
        inside = inside || (!realDir.empty() && realFolder == realDir + "/");
    }
    if (real.empty() || !inside) {
        DebugLogFmt("EraserNet: skipped %s: its real path %s leaves the search folders", path.c_str(), real.c_str());
        return false;
    }
    // The mode is read again from the resolved path, so that it belongs to the same file whose
    // folder was just compared.
    if (stat(real.c_str(), &st) != 0 || WritableByOthers(st)) {
        DebugLogFmt("EraserNet: skipped %s: writable by others than its owner", path.c_str());
        return false;
    }
    struct stat fst {};
    if (stat(realFolder.c_str(), &fst) != 0 || WritableByOthers(fst)) {
        DebugLogFmt("EraserNet: skipped %s: its folder is writable by others than its owner", path.c_str());
        return false;
    }
    return true;
}

std::string FindModel() {
    // The first acceptable file wins, so a model in EraserNN/ goes before one beside the program.
    for (const std::string& dir : EraserSearchDirs()) {
        const std::string path = dir + kEraserModelName;
        if (AcceptableCandidate(path)) return path;
    }
    return {};
}

// A non-null status becomes ENet with the runtime's message; the status is released.
void OrtCheck(const ort::ApiTable* table, ort::Status* status) {
    if (!status) return;
    const char* text = ort::Entry<ort::GetErrorMessageFn>(table, ort::kGetErrorMessage)(status);
    // The text belongs to the status and must be copied before the release below. Passing it
    // through QString replaces bytes that are not valid UTF-8.
    const std::string message = QString::fromUtf8(text ? text : "").toStdString();
    ort::Entry<ort::ReleaseStatusFn>(table, ort::kReleaseStatus)(status);
    throw ENet(message);
}

// The lazy load, under g_eraserLock: state 2 at once, 1 only at the end.
void EraserLoad() {
    g_loadState = kNetFailed;
    // The model is looked for first, so no library is opened when there is nothing to run.
    const std::string model = FindModel();
    if (model.empty()) return;
    RuntimeLoader& loader = g_loader ? *g_loader : SystemRuntimeLoader();
    void* library = nullptr;
    for (const std::string& dir : EraserSearchDirs()) {
        for (const char* name : kEraserRuntimeNames) {
            const std::string path = dir + name;
            if (!AcceptableCandidate(path)) continue;
            library = loader.Open(path);
            if (library) break;
            // A library that does not open does not end the search: the next name, then the next
            // folder, is tried.
            DebugLogFmt("EraserNet: %s could not be loaded", path.c_str());
        }
        if (library) break;
    }
    if (!library) return;
    auto getApiBase = reinterpret_cast<ort::GetApiBaseFn>(loader.Find(library, "OrtGetApiBase"));
    if (!getApiBase) return;
    const ort::ApiBase* base = getApiBase();
    if (!base || !base->GetApi) return;
    // The runtime gives null here when it does not support the requested API version.
    const ort::ApiTable* table = base->GetApi(ort::kApiVersion);
    if (!table) return;

    ort::Env* env = nullptr;
    ort::SessionOptions* options = nullptr;
    ort::Session* session = nullptr;
    ort::MemoryInfo* memoryInfo = nullptr;
    // Runs when an OrtCheck below throws. Handles not yet created are still null and are skipped;
    // the session is released before the environment it was created in.
    ScopeGuard releaseOnFailure([&] {
        if (memoryInfo) ort::Entry<ort::ReleaseMemoryInfoFn>(table, ort::kReleaseMemoryInfo)(memoryInfo);
        if (session) ort::Entry<ort::ReleaseSessionFn>(table, ort::kReleaseSession)(session);
        if (env) ort::Entry<ort::ReleaseEnvFn>(table, ort::kReleaseEnv)(env);
    });
    ScopeGuard releaseOptions([&] {
        if (options) ort::Entry<ort::ReleaseSessionOptionsFn>(table, ort::kReleaseSessionOptions)(options);
    });
    OrtCheck(table, ort::Entry<ort::CreateEnvFn>(table, ort::kCreateEnv)(ort::kLoggingLevelError, "Tintoramique", &env));
    OrtCheck(table, ort::Entry<ort::CreateSessionOptionsFn>(table, ort::kCreateSessionOptions)(&options));
    const int threads = g_intraOpThreads.load();
    // A negative count becomes 0, which leaves the choice to the runtime.
    OrtCheck(table, ort::Entry<ort::SetIntraOpNumThreadsFn>(table, ort::kSetIntraOpNumThreads)(options, threads < 0 ? 0 : threads));
    OrtCheck(table, ort::Entry<ort::CreateSessionFn>(table, ort::kCreateSession)(env, model.c_str(), options, &session));
    ort::Entry<ort::ReleaseSessionOptionsFn>(table, ort::kReleaseSessionOptions)(options);
    // Without this, releaseOptions would release the same options a second time at the end of the
    // scope.
    options = nullptr;
    OrtCheck(table, ort::Entry<ort::CreateCpuMemoryInfoFn>(table, ort::kCreateCpuMemoryInfo)(
                        ort::kArenaAllocator, ort::kMemTypeDefault, &memoryInfo));
    // All handles exist and nothing below can throw, so ownership passes to the globals.
    releaseOnFailure.Dismiss();
    g_table = table;
    g_env = env;
    g_session = session;
    g_memoryInfo = memoryInfo;
    g_loadState = kNetReady;
}

// Follows the user's core limit; registered once when the program starts.
const bool g_listening = [] {
    AddThreadLimitListener([](int effectThreads) { SetEraserIntraOpThreads(std::min(effectThreads, CpuCount())); });
    return true;
}();

} // namespace

std::vector<std::string> EraserSearchDirs() {
    const std::string d = ProgramFolder();
    if (d.empty()) return {};
    return {d + "EraserNN/", d};
}

// Looks at the disk on each call and ignores the load state, so Program does not mean that the
// runtime has loaded.
NetWhere EraserWhere() { return FindModel().empty() ? NetWhere::None : NetWhere::Program; }

bool EraserAddOnAvailable() { return false; }

int EraserIntraOpThreads() { return g_intraOpThreads.load(); }
void SetEraserIntraOpThreads(int threads) { g_intraOpThreads = threads; }
int EraserLoadState() { return g_loadState.load(); }

void ResetEraserNetForTesting(RuntimeLoader* loader, const std::string& programFolder) {
    std::lock_guard<std::mutex> lock(g_eraserLock);
    (void)g_listening;
    g_loader = loader;
    g_programFolderOverride = programFolder;
    g_table = nullptr;
    g_env = nullptr;
    g_session = nullptr;
    g_memoryInfo = nullptr;
    g_loadState = kNetNotTried;
}

PixelWords EraserInpaint(const PixelWords& pixels, const BytePlane& mask, int w, int h) {
    // Refused before the load, so a 7 x 20 block leaves the state at not tried. It also keeps
    // negative sizes out of the size_t product below.
    if (w < 8 || h < 8) return {};
    const size_t n = size_t(w) * size_t(h);
    if (g_loadState.load() == kNetFailed || pixels.size() < n || mask.size() < n) return {};

    // Every floating-point exception masked for the runtime; the caller's
    // environment comes back on every path.
    fenv_t saved;
    feholdexcept(&saved);
    // Declared outside the try block, so the tensors are released and exceptions caught before the
    // caller's environment returns.
    ScopeGuard restoreFp([&] { fesetenv(&saved); });

    try {
        const ort::ApiTable* table = nullptr;
        ort::Session* session = nullptr;
        ort::MemoryInfo* memoryInfo = nullptr;
        {
            // Covers the load and the copying of the handles, not the model run, so a long run
            // does not hold up other threads.
            std::lock_guard<std::mutex> lock(g_eraserLock);
            if (g_loadState.load() == kNetNotTried) EraserLoad();
            if (g_loadState.load() != kNetReady) return {};
            table = g_table;
            session = g_session;
            memoryInfo = g_memoryInfo;
        }

        // The model takes whole colour planes, not interleaved pixels: red at 0, green at n, blue
        // at 2 * n. A pixel 0xFF102030 puts 0x10, 0x20 and 0x30 at index i of the three planes.
        std::vector<uint8_t> image(3 * n);
        // The opposite sense of `mask`: 255 marks a known pixel, 0 one to fill.
        std::vector<uint8_t> keep(n, 0);
        for (size_t i = 0; i < n; ++i) {
            const uint32_t p = pixels[i];
            // For opaque pixels premultiplied and plain colours are equal, so the bytes can go to
            // the model unchanged.
            if ((p >> 24) != 255) return {};
            image[i] = uint8_t(p >> 16);
            image[n + i] = uint8_t(p >> 8);
            image[2 * n + i] = uint8_t(p);
            if (mask[i] == 0) keep[i] = 255;
        }

        ort::Value* imageTensor = nullptr;
        ort::Value* maskTensor = nullptr;
        ort::Value* output = nullptr;
        ort::TensorTypeAndShapeInfo* shape = nullptr;
        // Declared after `image` and `keep`, so it runs before they are freed: the input tensors
        // refer to those buffers and hold no copy. Handles still null after an early exit are
        // skipped.
        ScopeGuard release([&] {
            if (shape) ort::Entry<ort::ReleaseTensorTypeAndShapeInfoFn>(table, ort::kReleaseTensorTypeAndShapeInfo)(shape);
            auto releaseValue = ort::Entry<ort::ReleaseValueFn>(table, ort::kReleaseValue);
            if (output) releaseValue(output);
            if (maskTensor) releaseValue(maskTensor);
            if (imageTensor) releaseValue(imageTensor);
        });
        const int64_t imageShape[4] = {1, 3, h, w};
        const int64_t maskShape[4] = {1, 1, h, w};
        auto createTensor = ort::Entry<ort::CreateTensorWithDataFn>(table, ort::kCreateTensorWithDataAsOrtValue);
        OrtCheck(table, createTensor(memoryInfo, image.data(), image.size(), imageShape, 4, ort::kElementTypeUint8, &imageTensor));
        OrtCheck(table, createTensor(memoryInfo, keep.data(), keep.size(), maskShape, 4, ort::kElementTypeUint8, &maskTensor));
        const ort::Value* inputs[2] = {imageTensor, maskTensor};
        // `output` is null on entry, so the runtime allocates the result and the guard above
        // releases it.
        OrtCheck(table, ort::Entry<ort::RunFn>(table, ort::kRun)(session, nullptr, kInputNames, inputs, 2, kOutputNames, 1, &output));
        OrtCheck(table, ort::Entry<ort::GetTensorTypeAndShapeFn>(table, ort::kGetTensorTypeAndShape)(output, &shape));
        size_t count = 0;
        OrtCheck(table, ort::Entry<ort::GetDimensionsCountFn>(table, ort::kGetDimensionsCount)(shape, &count));
        // Checked before the dimensions are fetched, because `dims` has room for four.
        if (count != 4) return {};
        int64_t dims[4] = {0, 0, 0, 0};
        OrtCheck(table, ort::Entry<ort::GetDimensionsFn>(table, ort::kGetDimensions)(shape, dims, 4));
        // The loop below reads three planes of n bytes each, so any other shape must be refused
        // here.
        if (dims[0] != 1 || dims[1] != 3 || dims[2] != h || dims[3] != w) return {};
        void* data = nullptr;
        OrtCheck(table, ort::Entry<ort::GetTensorMutableDataFn>(table, ort::kGetTensorMutableData)(output, &data));
        if (!data) return {};
        // This memory belongs to `output` and is gone after the scope, so the colours are copied
        // into `result`.
        const uint8_t* planes = static_cast<const uint8_t*>(data);
        PixelWords result(n);
        // Known pixels come from the input and not from the model, so they stay exact even where
        // the model altered them.
        for (size_t i = 0; i < n; ++i) {
            if (mask[i] == 0)
                result[i] = pixels[i];
            else
                result[i] = 0xFF000000u | (uint32_t(planes[i]) << 16) | (uint32_t(planes[n + i]) << 8) | planes[2 * n + i];
        }
        return result;
    } catch (...) {
        // Takes ENet from OrtCheck as well as failed allocations. The load state is not touched,
        // so a failed run leaves a ready back end ready for the next call.
        return {};
    }
}

} // namespace tq
