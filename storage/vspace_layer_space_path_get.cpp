#include <cstring>
#include <sys/file.h>

#include "core/internal/log.h"
#include "storage/internal/vspace_layer.h"
#include "ylib_hash.h"

extern "C" int ZELKVirtualSpaceLayerSpacePathGet(const char *szLayerPath, char *szOut, int cbOut)
{
    if (szLayerPath == nullptr || szOut == nullptr || cbOut <= 0) {
        YLOG_ERR("bad parameters");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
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
            return true;
        }
        bool match = false;
        for (int i = 0; i < hash->nBucket && !match; ++i) {
            const YLIBSZHASH_BUCKET &bucket = hash->bucket[i];
            match = bucket.key != nullptr && bucket.value != nullptr &&
                    std::strcmp(bucket.value, szLayerPath) == 0;
        }
        if (!match) {
            return true;
        }
        const char *space = YLIBCSzHashGetValue(hash, VSPACE_KEY_SPACE);
        if (space != nullptr && ylib::vspace::CopyOut(space, szOut, cbOut)) {
            result = 0;
        } else {
            code = space == nullptr ? YLIB_ERR_MISSING : YLIB_ERR_BUFFER_SMALL;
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
