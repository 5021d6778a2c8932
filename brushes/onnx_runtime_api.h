#pragma once
// Our own declarations of the few parts of the ONNX Runtime C interface (API version
// 13) that the eraser's neural back end calls. The runtime hands out its functions as
// one table of function pointers; we read only the slots below, by index. Each index
// is the entry's position in the runtime's published table of version 13 (every entry
// of the table is one pointer, counted from 0).
#include <cstddef>
#include <cstdint>

namespace tq::ort {

struct Status;
struct Env;
struct Session;
struct SessionOptions;
struct MemoryInfo;
struct Value;
struct RunOptions;
struct TensorTypeAndShapeInfo;

constexpr uint32_t kApiVersion = 13;
constexpr int kLoggingLevelError = 3;       // ORT_LOGGING_LEVEL_ERROR
constexpr int kArenaAllocator = 1;          // OrtArenaAllocator
constexpr int kMemTypeDefault = 0;          // OrtMemTypeDefault
constexpr int kElementTypeUint8 = 2;        // ONNX_TENSOR_ELEMENT_DATA_TYPE_UINT8

// Table slots.
enum Slot : int {
    kGetErrorMessage = 2,
    kCreateEnv = 3,
    kCreateSession = 7,
    kRun = 9,
    kCreateSessionOptions = 10,
    kSetIntraOpNumThreads = 24,
    kCreateTensorWithDataAsOrtValue = 49,
    kGetTensorMutableData = 51,
    kGetDimensionsCount = 61,
    kGetDimensions = 62,
    kGetTensorTypeAndShape = 65,
    kCreateCpuMemoryInfo = 69,
    kReleaseEnv = 92,
    kReleaseStatus = 93,
    kReleaseMemoryInfo = 94,
    kReleaseSession = 95,
    kReleaseValue = 96,
    kReleaseTensorTypeAndShapeInfo = 99,
    kReleaseSessionOptions = 100,
};
// The table is at least this many pointers long.
constexpr int kSlotCount = 101;

using GetErrorMessageFn = const char* (*)(const Status*);
using CreateEnvFn = Status* (*)(int level, const char* logId, Env** out);
using CreateSessionFn = Status* (*)(const Env*, const char* modelPath, const SessionOptions*, Session** out);
using RunFn = Status* (*)(Session*, const RunOptions*, const char* const* inputNames, const Value* const* inputs,
                          size_t inputCount, const char* const* outputNames, size_t outputCount, Value** outputs);
using CreateSessionOptionsFn = Status* (*)(SessionOptions** out);
using SetIntraOpNumThreadsFn = Status* (*)(SessionOptions*, int threads);
using CreateTensorWithDataFn = Status* (*)(const MemoryInfo*, void* data, size_t dataBytes, const int64_t* shape,
                                           size_t shapeLength, int elementType, Value** out);
using GetTensorMutableDataFn = Status* (*)(Value*, void** out);
using GetDimensionsCountFn = Status* (*)(const TensorTypeAndShapeInfo*, size_t* out);
using GetDimensionsFn = Status* (*)(const TensorTypeAndShapeInfo*, int64_t* dims, size_t length);
using GetTensorTypeAndShapeFn = Status* (*)(const Value*, TensorTypeAndShapeInfo** out);
using CreateCpuMemoryInfoFn = Status* (*)(int allocatorType, int memType, MemoryInfo** out);
using ReleaseEnvFn = void (*)(Env*);
using ReleaseStatusFn = void (*)(Status*);
using ReleaseMemoryInfoFn = void (*)(MemoryInfo*);
using ReleaseSessionFn = void (*)(Session*);
using ReleaseValueFn = void (*)(Value*);
using ReleaseTensorTypeAndShapeInfoFn = void (*)(TensorTypeAndShapeInfo*);
using ReleaseSessionOptionsFn = void (*)(SessionOptions*);

// The function table: an array of pointers.
using ApiTable = void* const;

// The structure "OrtGetApiBase" returns: GetApi(version) gives the table or null.
struct ApiBase {
    const ApiTable* (*GetApi)(uint32_t version);
    const char* (*GetVersionString)();
};
using GetApiBaseFn = const ApiBase* (*)();

// The entry at `slot` of `table` as a function of type F.
template <typename F>
inline F Entry(const ApiTable* table, Slot slot) {
    return reinterpret_cast<F>(table[slot]);
}

} // namespace tq::ort
