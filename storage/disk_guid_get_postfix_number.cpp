#include "zelk_external_disk.h"

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "core/internal/conf_pair.h"
#include "core/internal/conf_result.h"
#include "core/internal/log.h"
#include "storage/internal/postfix_files.h"
#include "core/internal/owned_containers.h"
#include "ylib_file.h"

extern "C" int ZELKDiskGUIDGetPostfixNumber(const char *szGUID, int *pNumber, int portType)
{
    if (!szGUID || !pNumber) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    *pNumber = -1;
    ylib::port::PostfixFiles files;
    if (!ylib::port::PostfixFilesOf(portType, &files))
        return -1;
    const char *map = files.postfixMap;
    ylib::SzHashPtr pairs(YLIBCSzHashAlloc(1024));
    if (!pairs) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return -1;
    }
    // A listing asks this of each of its disks: the map is read once, and
    // its pairs taken from the text as the pair reader takes them from the file.
    std::optional<std::string> own;
    const std::string *text = ylib::port::HotplugTableText(map, own);
    if (text == nullptr || text->empty())
        return -1;
    ylib::UniqueFile fp(fmemopen(const_cast<char *>(text->data()), text->size(), "r"));
    if (!fp) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return -1;
    }
    ylib::conf::LineReader lines(fp.Get());
    const int rc = ylib::WithBlockAddress(pairs, [&](YLIBSZHASH **raw) {
        return ylib::conf::ReadPairs(lines, raw, true, false);
    });
    if (rc != 0) {
        if (rc > 0)
            YLIB_SET_ERR(rc);
        return -1;
    }
    for (int i = 0; i < pairs->nBucket; ++i) {
        const YLIBSZHASH_BUCKET &bucket = pairs->bucket[i];
        if (!bucket.key || !bucket.value || std::strcmp(bucket.value, szGUID) != 0)
            continue;
        char *end = nullptr;
        errno = 0;
        const long number = std::strtol(bucket.key, &end, 10);
        // A key that is not a number owns no postfix.
        if (end == bucket.key || *end != '\0' || errno != 0 || number < 0 || number > 0x7fffffff)
            continue;
        *pNumber = static_cast<int>(number);
        return 0;
    }
    return -1;
}
