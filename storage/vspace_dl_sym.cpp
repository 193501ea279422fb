#include <dlfcn.h>

#include "core/internal/log.h"
#include "zelk_vspace.h"

extern "C" void *VSpaceDlSym(void **ppHandle, const char *szLibrary, const char *szSymbol)
{
    if (ppHandle == nullptr || szSymbol == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return nullptr;
    }
    void *handle = *ppHandle;
    if (handle == nullptr) {
        if (szLibrary == nullptr) {
            YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
            return nullptr;
        }
        handle = ::dlopen(szLibrary, RTLD_LAZY | RTLD_NODELETE);
        if (handle == nullptr) {
            YLOG_ERR("Failed to dlopen [%s], errno=%m.", szLibrary);
            YLIB_SET_ERR(YLIB_ERR_OPEN);
            return nullptr;
        }
    }
    ::dlerror();
    void *address = ::dlsym(handle, szSymbol);
    if (const char *error = ::dlerror()) {
        YLOG_ERR("Failed to dlsym, errno=%s.", error);
        YLIB_SET_ERR(YLIB_ERR_GENERIC);
        // A handle opened here and not stored is closed again.
        if (*ppHandle == nullptr)
            ::dlclose(handle);
        return nullptr;
    }
    *ppHandle = handle;
    return address;
}
