#pragma once
// How the eraser's neural back end reaches a shared library: open it by absolute
// path, find an exported symbol. The program uses the system's dynamic loader;
// tests put a loader of their own in its place.
#include <string>

namespace tq {

class RuntimeLoader {
public:
    virtual ~RuntimeLoader() = default;
    // A handle of the library at `absolutePath`, or null when it cannot be loaded.
    virtual void* Open(const std::string& absolutePath) = 0;
    // The address of `name` in `library`, or null.
    virtual void* Find(void* library, const char* name) = 0;
};

// The process's dynamic loader (dlopen with RTLD_NOW | RTLD_LOCAL, dlsym). Libraries
// it opens stay loaded for the life of the process.
RuntimeLoader& SystemRuntimeLoader();

} // namespace tq
