/*
 * Looks up a symbol, opening the library when *ppHandle is still null and storing the handle there
 * for later calls. On failure *ppHandle stays as it was.
 */
#include <dlfcn.h>

#include "core/internal/log.h"
#include "core/internal/runtime_library.h"
#include "zelk_vspace.h"

extern "C" void *VSpaceDlSym(void **ppHandle, const char *szLibrary, const char *szSymbol)
{
    if (ppHandle == nullptr || szSymbol == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return nullptr;
    }
    // Noted before the open, because it decides on failure who owns the handle.
    const bool stored = *ppHandle != nullptr;
    ylib::RuntimeLibrary library(*ppHandle);
    if (!stored) {
        if (szLibrary == nullptr) {
            YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
            return nullptr;
        }
        if (!library.Open(szLibrary, RTLD_LAZY | RTLD_NODELETE)) {
            YLOG_ERR("Failed to dlopen [%s], errno=%m.", szLibrary);
            YLIB_SET_ERR(YLIB_ERR_OPEN);
            return nullptr;
        }
    }
    void *address = library.Symbol(szSymbol);
    // The error text is tested instead of the address, since a symbol may validly resolve to null.
    if (!library.Error().empty()) {
        YLOG_ERR("Failed to dlsym, errno=%s.", library.Error().c_str());
        YLIB_SET_ERR(YLIB_ERR_GENERIC);
        // The caller's handle stays open; one opened here is closed again.
        if (stored)
            library.Release();
        return nullptr;
    }
    *ppHandle = library.Release();
    return address;
}
