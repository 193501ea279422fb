/*
 * Finds the space a layer path belongs to by searching the status entries for an equal value, then
 * copies out that entry's SPACE value. The first entry that matches ends the walk, whether or not
 * it has a SPACE key.
 */
#include <cstring>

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
    int code = YLIB_ERR_MISSING;
    using ylib::vspace::WalkEnd;
    WalkEnd end = ylib::vspace::WalkStatusEntries(false, [&](const YLIBSZHASH *hash) {
        bool match = false;
        // Values are compared under every key, so the path of the space itself matches too.
        // Buckets without key or value are passed over before strcmp.
        for (int i = 0; i < hash->nBucket && !match; ++i) {
            const YLIBSZHASH_BUCKET &bucket = hash->bucket[i];
            match = bucket.key != nullptr && bucket.value != nullptr &&
                    std::strcmp(bucket.value, szLayerPath) == 0;
        }
        if (!match) {
            return true;
        }
        const char *space = YLIBCSzHashGetValue(hash, VSPACE_KEY_SPACE);
        if (space == nullptr) {
            code = YLIB_ERR_MISSING;
        } else {
            code = ylib::vspace::CopyOut(space, szOut, cbOut) ? 0 : YLIB_ERR_BUFFER_SMALL;
        }
        return false;
    });
    if (end == WalkEnd::NoMemory) {
        return -1;
    }
    // Every other end of the walk shares one code, replacing what the lambda set.
    if (end != WalkEnd::Done) {
        code = VSPACE_ERR_STEP;
    }
    if (code != 0) {
        YLIB_SET_ERR(code);
        return -1;
    }
    return 0;
}
