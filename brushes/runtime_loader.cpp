/*
 * Implements the loader interface with dlopen and dlsym, through one shared object.
 */
#include "brushes/runtime_loader.h"

#include <dlfcn.h>

namespace tq {

namespace {

class DynamicLoader final : public RuntimeLoader {
public:
    void* Open(const std::string& absolutePath) override {
        // dlopen would search the library paths for a bare name, so relative paths are refused.
        if (absolutePath.empty() || absolutePath.front() != '/') return nullptr;
        return dlopen(absolutePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    void* Find(void* library, const char* name) override { return library ? dlsym(library, name) : nullptr; }
};

} // namespace

RuntimeLoader& SystemRuntimeLoader() {
    static DynamicLoader loader;
    return loader;
}

} // namespace tq
