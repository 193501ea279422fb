#include "core/internal/runtime_library.h"

#include <dlfcn.h>

namespace ylib {

namespace {

std::string LoaderError()
{
    const char *why = dlerror();
    return why != nullptr ? why : "";
}

}  // namespace

bool RuntimeLibrary::Open(const char *path, int flags)
{
    Close();
    handle_ = dlopen(path, flags);
    error_ = handle_ == nullptr ? LoaderError() : std::string();
    return handle_ != nullptr;
}

void *RuntimeLibrary::Symbol(const char *name)
{
    // A null address is no failure by itself: only the loader's error
    // state tells.
    dlerror();
    void *address = handle_ != nullptr ? dlsym(handle_, name) : nullptr;
    error_ = handle_ != nullptr ? LoaderError() : std::string("no library open");
    return error_.empty() ? address : nullptr;
}

void RuntimeLibrary::Close()
{
    if (handle_ != nullptr)
        dlclose(handle_);
    handle_ = nullptr;
}

}  // namespace ylib
