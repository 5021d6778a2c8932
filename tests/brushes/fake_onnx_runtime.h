/*
 * Answers the back end's calls from one process-wide state object, so a test can set failures
 * beforehand and read the recorded calls, arguments and live-object counts afterwards. The
 * loader's Open hands out a dummy handle, Find turns it into the API base function, and that leads
 * through GetApi to the table of functions defined here. Those functions cast opaque runtime
 * pointers to and from plain C++ objects or static bytes. The state has a single non-recursive
 * mutex that the helpers lock themselves, so a function has to let go of it before it calls one of
 * them.
 */
#pragma once
// A stand-in for the ONNX Runtime: a loader that "opens" any library path and finds
// "OrtGetApiBase", and a function table of the same slots the back end uses. Every
// call is recorded by name; any call can be made to fail; the output shape can be
// anything; the "model" paints the pixels to fill mid-grey (128).
#include "brushes/eraser_net.h"
#include "brushes/onnx_runtime_api.h"
#include "brushes/runtime_loader.h"

#include <cfenv>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace tq::fake {

// Stands behind each ort::Value. For an input, `data` points at the caller's buffer and `own`
// stays empty; for an output of Run, `data` points into `own`, so a copied output would still
// point at the first one's storage.
struct FakeValue {
    std::vector<int64_t> shape;
    uint8_t* data = nullptr;
    std::vector<uint8_t> own;  // output storage
};

struct FakeRuntime {
    std::mutex mutex;
    std::vector<std::string> calls;
    std::set<std::string> failing;           // calls that return an error status
    std::vector<int64_t> outputShape;        // empty: [1, 3, H, W] of the input
    std::vector<std::string> opened;         // library paths the loader was asked for
    std::set<std::string> unloadable;        // file names Open refuses
    bool noEntryPoint = false;
    bool nullApiBase = false;
    bool nullTable = false;
    int logLevel = -1;
    std::string logId, modelPath, errorMessageTaken;
    int intraOpThreads = -1;
    std::vector<std::string> inputNames, outputNames;
    std::vector<std::vector<int64_t>> inputShapes;
    std::vector<std::vector<uint8_t>> inputs;     // copies of the input buffers at Run
    bool inputsWereCallersBuffers = false;
    int exceptsDuringRun = -1;                    // fegetexcept() inside Run
    int valuesAlive = 0, statusesAlive = 0, shapeInfosAlive = 0, optionsAlive = 0;
    std::map<std::string, int> releases;
    void* nullDataForOutput = nullptr;
    std::vector<const void*> tensorData;          // data pointers handed to tensors

    // Sets the live counts to zero without freeing anything. An object still held at this point
    // would take its count to -1 when released later, so release everything first.
    void Reset() {
        std::lock_guard<std::mutex> lock(mutex);
        calls.clear();
        failing.clear();
        outputShape.clear();
        opened.clear();
        unloadable.clear();
        noEntryPoint = nullApiBase = nullTable = false;
        logLevel = intraOpThreads = exceptsDuringRun = -1;
        logId.clear();
        modelPath.clear();
        inputNames.clear();
        outputNames.clear();
        inputShapes.clear();
        inputs.clear();
        tensorData.clear();
        valuesAlive = statusesAlive = shapeInfosAlive = optionsAlive = 0;
        releases.clear();
    }
    // Matches the whole name and includes calls that failed, since Call records before it looks at
    // `failing`.
    int Count(const std::string& name) {
        std::lock_guard<std::mutex> lock(mutex);
        int n = 0;
        for (const auto& c : calls) n += c == name;
        return n;
    }
};

inline FakeRuntime& Runtime() {
    static FakeRuntime r;
    return r;
}

// Records the call; a failing call gives a status (released through ReleaseStatus).
inline ort::Status* Call(const char* name) {
    // Locks the mutex itself; a caller that already holds it would deadlock.
    FakeRuntime& r = Runtime();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.calls.push_back(name);
    if (!r.failing.count(name)) return nullptr;
    ++r.statusesAlive;
    // The status is really a heap std::string, which ReleaseStatus casts back and deletes. The two
    // escaped bytes are one non-ASCII UTF-8 character, so the text is longer in bytes than in
    // characters.
    return reinterpret_cast<ort::Status*>(new std::string(std::string(name) + " failed \xC3\xA9"));
}

// Only the addresses matter: they serve as distinct non-null handles that are never read through,
// and their release functions have nothing to free.
inline char g_env, g_session, g_options, g_memory;

// The pointer reaches into the status's own string and dies with ReleaseStatus, so the text must
// be copied before that.
inline const char* GetErrorMessage(const ort::Status* s) {
    return reinterpret_cast<const std::string*>(s)->c_str();
}
inline ort::Status* CreateEnv(int level, const char* logId, ort::Env** out) {
    {
        // Arguments are stored before Call, so a test sees them even when the call is made to
        // fail. The inner scope ends the lock before Call takes it again.
        std::lock_guard<std::mutex> lock(Runtime().mutex);
        Runtime().logLevel = level;
        Runtime().logId = logId;
    }
    if (ort::Status* s = Call("CreateEnv")) return s;
    *out = reinterpret_cast<ort::Env*>(&g_env);
    return nullptr;
}
inline ort::Status* CreateSessionOptions(ort::SessionOptions** out) {
    if (ort::Status* s = Call("CreateSessionOptions")) return s;
    // Counted only once the call has succeeded; a failed creation leaves `out` and the count
    // alone, and there is nothing to release.
    std::lock_guard<std::mutex> lock(Runtime().mutex);
    ++Runtime().optionsAlive;
    *out = reinterpret_cast<ort::SessionOptions*>(&g_options);
    return nullptr;
}
inline ort::Status* SetIntraOpNumThreads(ort::SessionOptions*, int threads) {
    {
        std::lock_guard<std::mutex> lock(Runtime().mutex);
        Runtime().intraOpThreads = threads;
    }
    return Call("SetIntraOpNumThreads");
}
inline ort::Status* CreateSession(const ort::Env*, const char* path, const ort::SessionOptions*, ort::Session** out) {
    {
        std::lock_guard<std::mutex> lock(Runtime().mutex);
        Runtime().modelPath = path;
    }
    if (ort::Status* s = Call("CreateSession")) return s;
    *out = reinterpret_cast<ort::Session*>(&g_session);
    return nullptr;
}
inline ort::Status* CreateCpuMemoryInfo(int allocator, int memType, ort::MemoryInfo** out) {
    if (allocator != ort::kArenaAllocator || memType != ort::kMemTypeDefault) return Call("CreateCpuMemoryInfo(bad args)");
    if (ort::Status* s = Call("CreateCpuMemoryInfo")) return s;
    *out = reinterpret_cast<ort::MemoryInfo*>(&g_memory);
    return nullptr;
}
inline ort::Status* CreateTensor(const ort::MemoryInfo*, void* data, size_t bytes, const int64_t* shape, size_t length,
                                 int type, ort::Value** out) {
    if (ort::Status* s = Call("CreateTensorWithDataAsOrtValue")) return s;
    FakeRuntime& r = Runtime();
    size_t elements = 1;
    for (size_t i = 0; i < length; ++i) elements *= size_t(shape[i]);
    // A uint8 element is one byte, so the product of the dimensions has to equal the buffer size:
    // [1, 3, 4, 5] needs 60 bytes.
    if (type != ort::kElementTypeUint8 || elements != bytes) return Call("CreateTensor(bad shape or type)");
    // The tensor borrows the caller's memory instead of copying it, so that buffer must live until
    // the last Run that uses the value.
    auto* v = new FakeValue{std::vector<int64_t>(shape, shape + length), static_cast<uint8_t*>(data), {}};
    std::lock_guard<std::mutex> lock(r.mutex);
    // Shapes and data pointers pile up in creation order until Reset, whereas `inputs` holds just
    // the latest Run.
    r.inputShapes.push_back(v->shape);
    r.tensorData.push_back(data);
    ++r.valuesAlive;
    *out = reinterpret_cast<ort::Value*>(v);
    return nullptr;
}
inline ort::Status* Run(ort::Session*, const ort::RunOptions* options, const char* const* inNames,
                        const ort::Value* const* in, size_t inCount, const char* const* outNames, size_t outCount,
                        ort::Value** outputs) {
    FakeRuntime& r = Runtime();
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        // Reads which floating-point exceptions are enabled as traps on the calling thread at this
        // moment, so a test can tell whether the caller masked them around the run.
        r.exceptsDuringRun = fegetexcept();
        r.inputNames.assign(inNames, inNames + inCount);
        r.outputNames.assign(outNames, outNames + outCount);
        r.inputs.clear();
        for (size_t i = 0; i < inCount; ++i) {
            auto* v = reinterpret_cast<const FakeValue*>(in[i]);
            size_t e = 1;
            for (int64_t d : v->shape) e *= size_t(d);
            // A real copy, because `data` belongs to the caller, who may reuse or free it after
            // Run. It is taken before the failure check, so a failed Run leaves its inputs on
            // record too.
            r.inputs.emplace_back(v->data, v->data + e);
        }
    }
    if (options) return Call("Run(with options)");
    if (ort::Status* s = Call("Run")) return s;
    // Inputs are told apart by position, not by name: image first, then mask. The image must have
    // four dimensions, with height at index 2 and width at index 3.
    auto* image = reinterpret_cast<const FakeValue*>(in[0]);
    auto* mask = reinterpret_cast<const FakeValue*>(in[1]);
    const size_t h = size_t(image->shape[2]), w = size_t(image->shape[3]), n = w * h;
    auto* out = new FakeValue;
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        // Changes only the shape that is reported. The storage below stays at 3 * n bytes of the
        // input size, so a reader has to compare the shape before it trusts it as a length.
        out->shape = r.outputShape.empty() ? image->shape : r.outputShape;
        ++r.valuesAlive;
    }
    out->own.assign(3 * n, 0);
    // Channels lie one after another as planes: with n = 20, pixel 5 of channel 2 is byte 2 * 20 +
    // 5 = 45. Mask value 255 keeps the image byte; every other value counts as a pixel to fill.
    for (size_t c = 0; c < 3; ++c)
        for (size_t i = 0; i < n; ++i) out->own[c * n + i] = mask->data[i] == 255 ? image->data[c * n + i] : 128;
    // Must follow the assign, which allocates the storage this pointer refers to.
    out->data = out->own.data();
    outputs[0] = reinterpret_cast<ort::Value*>(out);
    return nullptr;
}
// Hands out a heap copy of the shape, which stays valid after the value is released and needs its
// own release.
inline ort::Status* GetTensorTypeAndShape(const ort::Value* v, ort::TensorTypeAndShapeInfo** out) {
    if (ort::Status* s = Call("GetTensorTypeAndShape")) return s;
    {
        std::lock_guard<std::mutex> lock(Runtime().mutex);
        ++Runtime().shapeInfosAlive;
    }
    *out = reinterpret_cast<ort::TensorTypeAndShapeInfo*>(
        new std::vector<int64_t>(reinterpret_cast<const FakeValue*>(v)->shape));
    return nullptr;
}
inline ort::Status* GetDimensionsCount(const ort::TensorTypeAndShapeInfo* info, size_t* out) {
    if (ort::Status* s = Call("GetDimensionsCount")) return s;
    *out = reinterpret_cast<const std::vector<int64_t>*>(info)->size();
    return nullptr;
}
inline ort::Status* GetDimensions(const ort::TensorTypeAndShapeInfo* info, int64_t* dims, size_t length) {
    if (ort::Status* s = Call("GetDimensions")) return s;
    const auto& shape = *reinterpret_cast<const std::vector<int64_t>*>(info);
    // Stops at the shorter of the two lengths; entries of `dims` past the real shape keep what
    // they held.
    for (size_t i = 0; i < length && i < shape.size(); ++i) dims[i] = shape[i];
    return nullptr;
}
// Gives the tensor's buffer itself, not a copy. For an output of Run it is gone after
// ReleaseValue, so the pixels must be read out first.
inline ort::Status* GetTensorMutableData(ort::Value* v, void** out) {
    if (ort::Status* s = Call("GetTensorMutableData")) return s;
    *out = reinterpret_cast<FakeValue*>(v)->data;
    return nullptr;
}
// Records a release and counts `alive` down, under the lock.
inline void Released(const char* what, int* alive = nullptr) {
    std::lock_guard<std::mutex> lock(Runtime().mutex);
    Runtime().calls.push_back(what);
    // Also tallies handles that have no live count, such as the environment and the session, so a
    // test can check they were released exactly once.
    ++Runtime().releases[what];
    if (alive) --*alive;
}
inline void ReleaseStatus(ort::Status* s) {
    {
        std::lock_guard<std::mutex> lock(Runtime().mutex);
        // The text is saved before the string is deleted, which lets a test see the last released
        // status's message.
        Runtime().errorMessageTaken = *reinterpret_cast<std::string*>(s);
    }
    Released("ReleaseStatus", &Runtime().statusesAlive);
    delete reinterpret_cast<std::string*>(s);
}
// Frees the value and an output's own storage, but never the caller's buffer behind an input.
inline void ReleaseValue(ort::Value* v) {
    Released("ReleaseValue", &Runtime().valuesAlive);
    delete reinterpret_cast<FakeValue*>(v);
}
inline void ReleaseShapeInfo(ort::TensorTypeAndShapeInfo* i) {
    Released("ReleaseTensorTypeAndShapeInfo", &Runtime().shapeInfosAlive);
    delete reinterpret_cast<std::vector<int64_t>*>(i);
}
inline void ReleaseSessionOptions(ort::SessionOptions*) {
    Released("ReleaseSessionOptions", &Runtime().optionsAlive);
}
inline void ReleaseEnv(ort::Env*) { Released("ReleaseEnv"); }
inline void ReleaseSession(ort::Session*) { Released("ReleaseSession"); }
inline void ReleaseMemoryInfo(ort::MemoryInfo*) { Released("ReleaseMemoryInfo"); }

// The table: the slots the back end uses, everything else null.
inline ort::ApiTable* Table() {
    static void* table[ort::kSlotCount] = {};
    // The initialiser of a static runs once, even with several threads, so the table is complete
    // before it is first returned.
    static const bool filled = [] {
        // The cast to void* drops the signature, so the compiler cannot notice a mismatch: each
        // function must keep exactly the parameters the back end casts its slot to.
        table[ort::kGetErrorMessage] = reinterpret_cast<void*>(&GetErrorMessage);
        table[ort::kCreateEnv] = reinterpret_cast<void*>(&CreateEnv);
        table[ort::kCreateSession] = reinterpret_cast<void*>(&CreateSession);
        table[ort::kRun] = reinterpret_cast<void*>(&Run);
        table[ort::kCreateSessionOptions] = reinterpret_cast<void*>(&CreateSessionOptions);
        table[ort::kSetIntraOpNumThreads] = reinterpret_cast<void*>(&SetIntraOpNumThreads);
        table[ort::kCreateTensorWithDataAsOrtValue] = reinterpret_cast<void*>(&CreateTensor);
        table[ort::kGetTensorMutableData] = reinterpret_cast<void*>(&GetTensorMutableData);
        table[ort::kGetDimensionsCount] = reinterpret_cast<void*>(&GetDimensionsCount);
        table[ort::kGetDimensions] = reinterpret_cast<void*>(&GetDimensions);
        table[ort::kGetTensorTypeAndShape] = reinterpret_cast<void*>(&GetTensorTypeAndShape);
        table[ort::kCreateCpuMemoryInfo] = reinterpret_cast<void*>(&CreateCpuMemoryInfo);
        table[ort::kReleaseEnv] = reinterpret_cast<void*>(&ReleaseEnv);
        table[ort::kReleaseStatus] = reinterpret_cast<void*>(&ReleaseStatus);
        table[ort::kReleaseMemoryInfo] = reinterpret_cast<void*>(&ReleaseMemoryInfo);
        table[ort::kReleaseSession] = reinterpret_cast<void*>(&ReleaseSession);
        table[ort::kReleaseValue] = reinterpret_cast<void*>(&ReleaseValue);
        table[ort::kReleaseTensorTypeAndShapeInfo] = reinterpret_cast<void*>(&ReleaseShapeInfo);
        table[ort::kReleaseSessionOptions] = reinterpret_cast<void*>(&ReleaseSessionOptions);
        return true;
    }();
    (void)filled;
    return table;
}

// The version is only recorded, not refused: a wrong one still gets the table and shows up as
// "GetApi(other)". A test makes this step fail through `nullTable`.
inline const ort::ApiTable* GetApi(uint32_t version) {
    Call(version == ort::kApiVersion ? "GetApi(13)" : "GetApi(other)");
    return Runtime().nullTable ? nullptr : Table();
}
inline const char* VersionString() { return "fake"; }
inline const ort::ApiBase* GetApiBase() {
    static const ort::ApiBase base{&GetApi, &VersionString};
    Call("OrtGetApiBase");
    return Runtime().nullApiBase ? nullptr : &base;
}

class FakeLoader final : public RuntimeLoader {
public:
    void* Open(const std::string& path) override {
        FakeRuntime& r = Runtime();
        std::lock_guard<std::mutex> lock(r.mutex);
        // Recorded before the refusal below, so `opened` shows the full order of attempts,
        // including failed ones.
        r.opened.push_back(path);
        // Leaves the file name: "lib/a.so" gives "a.so". Without a slash rfind returns npos, and
        // npos + 1 wraps to 0, which keeps the whole path.
        const std::string name = path.substr(path.rfind('/') + 1);
        if (r.unloadable.count(name)) return nullptr;
        return &handle_;
    }
    void* Find(void* library, const char* name) override {
        // Accepts only the handle that Open gave out, which is the same one for every path.
        if (library != &handle_ || Runtime().noEntryPoint || std::strcmp(name, "OrtGetApiBase") != 0) return nullptr;
        return reinterpret_cast<void*>(&GetApiBase);
    }

private:
    char handle_ = 0;
};

inline FakeLoader& Loader() {
    static FakeLoader loader;
    return loader;
}

} // namespace tq::fake
