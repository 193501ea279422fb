#include <sys/file.h>

#include "core/internal/log.h"
#include "storage/internal/vspace_layer.h"
#include "ylib_hash.h"

extern "C" int ZELKVirtualSpaceLayerPathGet(int type, const VSPACE_PATH_CRITERIA *pCriteria,
                                            char *szOut, int cbOut)
{
    const char *layerName = VSpaceOpNameGet(type);
    if (layerName == nullptr) {
        YLOG_ERR("Unknown vspace type: %d ", type);
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    if (pCriteria == nullptr || (pCriteria->szReference == nullptr && pCriteria->szSpacePath == nullptr) ||
        szOut == nullptr || cbOut <= 0) {
        YLOG_ERR("bad parameters");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const bool byReference = pCriteria->szReference != nullptr;
    const char *matchKey = byReference ? VSPACE_KEY_REFERENCE : VSPACE_KEY_SPACE;
    const std::string_view matchValue = byReference ? pCriteria->szReference : pCriteria->szSpacePath;

    ylib::vspace::StatusLock lock;
    if (!lock.Take(LOCK_EX)) {
        YLIB_SET_ERR(VSPACE_ERR_STEP);
        return -1;
    }
    PYLIBSZHASH hash = ylib::vspace::NewEntryHash();
    if (hash == nullptr) {
        return -1;
    }
    int result = -1;
    int code = YLIB_ERR_MISSING;
    bool opened = ylib::vspace::ForEachStatusLine(VSPACE_LAYER_STATUS_FILE, [&](std::string_view line) {
        std::optional<std::string_view> entry = ylib::vspace::LineEntry(line);
        if (!entry) {
            return true;
        }
        YLIBCSzHashClear(hash);
        if (!ylib::vspace::ParseEntry(*entry, &hash, nullptr)) {
            YLOG_ERR("failed to parse config entry: [%.*s] [0x%04X %s:%d]",
                     static_cast<int>(entry->size()), entry->data(), YLIBCErrorGetCode(),
                     YLIBCErrorGetFile(), YLIBCErrorGetLine());
            code = VSPACE_ERR_BAD_ENTRY;
            return false;
        }
        const char *value = YLIBCSzHashGetValue(hash, matchKey);
        if (value == nullptr || matchValue != value) {
            return true;
        }
        const char *layer = YLIBCSzHashGetValue(hash, layerName);
        if (layer == nullptr) {
            code = YLIB_ERR_NOT_FOUND;
        } else if (ylib::vspace::CopyOut(layer, szOut, cbOut)) {
            result = 0;
        } else {
            code = YLIB_ERR_BUFFER_SMALL;
        }
        return false;
    });
    YLIBCSzHashFree(hash);
    if (!opened) {
        YLIB_SET_ERR(VSPACE_ERR_STEP);
        return -1;
    }
    if (result != 0) {
        YLIB_SET_ERR(code);
    }
    return result;
}
