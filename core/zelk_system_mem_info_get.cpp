#include "ylib_volume.h"

#include <cstdio>
#include <memory>

#include "core/internal/log.h"

extern "C" int ZELKSystemMemInfoGet(SYSTEM_MEM_INFO *pInfo)
{
    if (!pInfo) {
        YLOG_ERR("Bad parameters");
        return -1;
    }
    std::unique_ptr<FILE, int (*)(FILE *)> fp(fopen("/proc/meminfo", "re"), fclose);
    if (!fp) {
        YLOG_ERR("Fail to read meminfo");
        return -1;
    }
    // Each key is looked for on every line: kernels differ in the order and
    // in what comes first. A key that is absent leaves its field as it was.
    struct Key {
        const char *format;
        unsigned long *field;
    };
    const Key keys[] = {{"MemTotal: %lu", &pInfo->memTotal},
                        {"MemFree: %lu", &pInfo->memFree},
                        {"Buffers: %lu", &pInfo->buffers},
                        {"Cached: %lu", &pInfo->cached}};
    char line[256];
    while (fgets(line, sizeof line, fp.get())) {
        for (const Key &k : keys) {
            unsigned long v;
            if (sscanf(line, k.format, &v) == 1)
                *k.field = v;
        }
    }
    return 0;
}
