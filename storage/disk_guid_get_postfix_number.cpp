#include "zelk_external_disk.h"

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/internal/conf_pair.h"
#include "core/internal/conf_result.h"
#include "core/internal/log.h"
#include "storage/internal/disk_io.h"
#include "storage/internal/postfix_files.h"
#include "core/internal/owned_containers.h"
#include "ylib_file.h"

namespace {

// The map's pairs as the pair reader takes them from its text; NULL (with
// the code the reader gives, if any) when they cannot be had. A listing asks
// this of each of its disks: inside its DiskReadCache the map is parsed once.
const YLIBSZHASH *PostfixPairs(const char *map, ylib::SzHashPtr &own)
{
    ylib::disk::DiskReadCache *cache = ylib::disk::DiskReadCache::Current();
    if (cache != nullptr) {
        const auto known = cache->postfixPairs.find(std::string_view(map));
        if (known != cache->postfixPairs.end())
            return known->second.get();
    }
    ylib::SzHashPtr pairs(YLIBCSzHashAlloc(1024));
    if (!pairs) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return nullptr;
    }
    // The map is read once, and its pairs taken from the text as the pair
    // reader takes them from the file.
    std::optional<std::string> text;
    const std::string *mapText = ylib::port::HotplugTableText(map, text);
    if (mapText == nullptr || mapText->empty())
        return nullptr;
    ylib::UniqueFile fp(fmemopen(const_cast<char *>(mapText->data()), mapText->size(), "r"));
    if (!fp) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return nullptr;
    }
    ylib::conf::LineReader lines(fp.Get());
    const int rc = ylib::WithBlockAddress(pairs, [&](YLIBSZHASH **raw) {
        return ylib::conf::ReadPairs(lines, raw, true, false);
    });
    if (rc != 0) {
        if (rc > 0)
            YLIB_SET_ERR(rc);
        return nullptr;
    }
    own = std::move(pairs);
    return ylib::disk::KeepAnswer(cache != nullptr ? &cache->postfixPairs : nullptr, map, own).get();
}

} // namespace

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
    ylib::SzHashPtr own;
    const YLIBSZHASH *pairs = PostfixPairs(files.postfixMap, own);
    if (pairs == nullptr)
        return -1;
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
