/*
 * Looks up the path of one layer in the status entries, by reference or by space path.
 * VSpaceOpNameGet turns the type into the key to read, the walk stops at the first matching entry,
 * and the lambda leaves its result in code, which a walk that did not end as Done then overrides.
 */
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
    // The reference wins when both criteria are given; the space path is then not compared.
    const bool byReference = pCriteria->szReference != nullptr;
    const char *matchKey = byReference ? VSPACE_KEY_REFERENCE : VSPACE_KEY_SPACE;
    const std::string_view matchValue = byReference ? pCriteria->szReference : pCriteria->szSpacePath;

    // Stays when no entry matches, so a caller can tell an unknown space from a known one without
    // this layer, which gives YLIB_ERR_NOT_FOUND.
    int code = YLIB_ERR_MISSING;
    using ylib::vspace::WalkEnd;
    WalkEnd end = ylib::vspace::WalkStatusEntries(true, [&](const YLIBSZHASH *hash) {
        const char *value = YLIBCSzHashGetValue(hash, matchKey);
        if (value == nullptr || matchValue != value) {
            return true;
        }
        const char *layer = YLIBCSzHashGetValue(hash, layerName);
        if (layer == nullptr) {
            code = YLIB_ERR_NOT_FOUND;
        } else {
            code = ylib::vspace::CopyOut(layer, szOut, cbOut) ? 0 : YLIB_ERR_BUFFER_SMALL;
        }
        return false;
    });
    switch (end) {
    case WalkEnd::Done:
        break;
    case WalkEnd::BadEntry:
        code = VSPACE_ERR_BAD_ENTRY;
        break;
    case WalkEnd::NoMemory:
        return -1;
    default:
        code = VSPACE_ERR_STEP;
        break;
    }
    if (code != 0) {
        YLIB_SET_ERR(code);
        return -1;
    }
    return 0;
}
