/*
 * Puts a flashcache layer on a space, takes it off again and keeps its stored configuration in
 * step. The flashcache functions are looked up through a FlashCacheLib made inside the call that
 * needs them, and no state is kept here between calls. Creating and loading both take a size limit
 * from FlashCacheMaxSizeGet and pass it to FcacheCreateOn. Creating then stores the configuration,
 * while loading is handed one and finds the SSD space by the UUID in it. Unloading removes just
 * the layer; deleting goes on to the SSD space and the stored configuration.
 */
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "core/internal/log.h"
#include "storage/internal/flashcache_lib.h"
#include "storage/internal/vspace_layers.h"
#include "ylib_file.h"
#include "ylib_info.h"
#include "ylib_volume.h"

namespace ylib::vspace {
namespace {

// 1024 * 1024: brings the max_cache_gb setting to the KiB in which sizes are compared.
constexpr std::uint64_t kKiBPerGiB = 1048576;
// Divisor used when mem_for_cache_factor is absent or 0, which also keeps the division by it from
// meeting zero.
constexpr std::uint64_t kDefaultMemFactor = 4;

// A whole number from the defaults; nullopt for a read error, 0 when absent.
std::optional<std::uint64_t> FcacheDefaultNumber(const char *key)
{
    char value[64] = {};
    const int rc = YLIBCFileGetKeyValue(YLIB_INFO_DEFAULTS_CONF, key, value, sizeof value, 0);
    if (rc < 0)
        return std::nullopt;
    if (rc == 0)
        return 0;
    // strtoull stops at the first character that is no digit, so "12x" gives 12 and text without a
    // leading number gives 0, which the callers treat like an absent setting.
    return std::strtoull(value, nullptr, 10);
}

// Space list freed when the object goes.
struct FcacheSpaceList {
    // Owned here. The space calls fill it through its address, so one object takes one list; a
    // second fill would lose the first.
    SPACE_INFO *head = nullptr;
    ~FcacheSpaceList() { ZELKSpaceInfoListFree(head); }
};

} // namespace

// The result is in KiB, and 0 means failure to both callers. The limit starts from the setting and
// is then only lowered: to the cached device, to the SSD, and to what memory allows. With
// max_cache_gb 100, a 2 TiB device and a 64 GiB SSD it goes from 104857600 to 67108864 KiB before
// memory is considered.
std::uint64_t FlashCacheMaxSizeGet(const char *ssdPath, const char *devicePath)
{
    unsigned long long ssdBytes = 0;
    unsigned long long devBytes = 0;
    if (ZELKSpaceDeviceSizeGet(ssdPath, &ssdBytes) != 0) {
        YLOG_ERR("Failed to get size of [%s] [0x%04X %s:%d]", ssdPath != nullptr ? ssdPath : "",
                 YLIBCErrorGetCode(), YLIBCErrorGetFile(), YLIBCErrorGetLine());
        return 0;
    }
    if (ZELKSpaceDeviceSizeGet(devicePath, &devBytes) != 0) {
        YLOG_ERR("Failed to get size of [%s] [0x%04X %s:%d]",
                 devicePath != nullptr ? devicePath : "", YLIBCErrorGetCode(),
                 YLIBCErrorGetFile(), YLIBCErrorGetLine());
        return 0;
    }
    const std::uint64_t ssdKiB = ssdBytes / 1024;
    const std::uint64_t devKiB = devBytes / 1024;
    // A read error counts as 0 here, and 0 means no configured limit, so the cached device's size
    // takes its place.
    std::uint64_t limit = FcacheDefaultNumber("max_cache_gb").value_or(0) * kKiBPerGiB;
    if (limit == 0 || limit > devKiB)
        limit = devKiB;
    if (limit == 0 || limit > ssdKiB)
        limit = ssdKiB;

    FlashCacheLib lib;
    // Stays 0 when the library cannot tell the need. The comparison further down then cannot
    // exceed the allowance, and memory does not lower the limit.
    std::uint64_t needBytes = 0;
    if (auto ramNeed = YLIB_FLASHCACHE_SYM(lib, ZELKFlashCacheRamNeedGet)) {
        FLASHCACHE_RAM_NEED need{};
        // The library is asked in bytes, hence the factor 1024 on the KiB limit.
        if (ramNeed(limit * 1024, ZELK_FLASHCACHE_BLOCK_SIZE, 0, &need) >= 0)
            needBytes = need.bytes;
    }
    const std::optional<std::uint64_t> factorSetting = FcacheDefaultNumber("mem_for_cache_factor");
    // A read error skips the memory check altogether, whereas an absent setting goes on with the
    // default factor.
    if (!factorSetting)
        return limit;
    const std::uint64_t factor = *factorSetting != 0 ? *factorSetting : kDefaultMemFactor;
    SYSTEM_MEM_INFO mem{};
    if (ZELKSystemMemInfoGet(&mem) != 0)
        return limit;
    // Free, buffer and cache memory together, turned into bytes and divided by the factor. With
    // 1048576 in each of the three and factor 4, 3221225472 bytes give an allowance of 805306368.
    // The cast comes first so that the sum and the product are 64 bits wide.
    const std::uint64_t allowedBytes =
        (static_cast<std::uint64_t>(mem.memFree) + mem.buffers + mem.cached) * 1024 / factor;
    if (auto byMem = YLIB_FLASHCACHE_SYM(lib, ZELKFlashCacheCountByMemSize)) {
        std::uint64_t cacheBytes = 0;
        // The limit changes only when the need is above the allowance, and min keeps the memory
        // figure from raising it past the sizes of the devices.
        if (byMem(allowedBytes, ZELK_FLASHCACHE_BLOCK_SIZE, 0, &cacheBytes) >= 0 &&
            needBytes > allowedBytes)
            limit = std::min(limit, cacheBytes / 1024);
    }
    return limit;
}

namespace {

// Creates the cache of the SSD over the cached device; the output holds its
// device path.
int FcacheCreateOn(FlashCacheLib &lib, const char *ssd, const char *cached,
                   const FLASHCACHE_CONF &config, std::uint64_t limit, char *out)
{
    auto create = YLIB_FLASHCACHE_SYM(lib, ZELKFlashCacheCreate);
    if (create == nullptr)
        return -1;
    FLASHCACHE_CREATE record{};
    // Both paths come as arguments rather than from the configuration, because FlashCache_Load
    // passes the SSD path it has just found and the device it was given.
    record.szSSDDevPath = ssd;
    record.szCachedDevPath = cached;
    record.cacheSizeKiB = limit;
    // The count is the size of the record's array, so the configuration's array must be at least
    // that large.
    std::memcpy(record.words, config.words, sizeof record.words);
    const int rc = create(&record, out, VSPACE_PATH_SIZE);
    // Ends the text at the last byte whatever the library wrote, on failure too; the caller's
    // buffer must therefore hold VSPACE_PATH_SIZE bytes.
    out[VSPACE_PATH_SIZE - 1] = '\0';
    // Positive answers become 0, since FlashCache_Create takes any other value as a failure.
    return rc < 0 ? rc : 0;
}

} // namespace

int FlashCache_Create(const VSPACE_CREATE_ARG *arg, char *out)
{
    if (arg == nullptr || arg->pSpace == nullptr || out == nullptr) {
        YLOG_ERR("bad parameters");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // No configuration means no cache is wanted: this is success, and the output keeps whatever
    // the caller had in it.
    if (arg->pConfig == nullptr) {
        YLOG_DEBUG("No configuration specified [%s]", "FlashCache_Create");
        return 0;
    }
    const auto &config = *static_cast<const FLASHCACHE_CONF *>(arg->pConfig);
    const std::uint64_t limit = FlashCacheMaxSizeGet(config.szSSDDevPath, config.szCachedDevPath);
    if (limit == 0) {
        YLOG_ERR("Failed to get max cache size");
        return -1;
    }
    FlashCacheLib lib;
    if (FcacheCreateOn(lib, config.szSSDDevPath, config.szCachedDevPath, config, limit, out) != 0)
        return -1;
    // Stored only once the cache exists, so a failed creation leaves no entry behind from this
    // call.
    auto set = YLIB_FLASHCACHE_SYM(lib, ZELKFlashCacheConfigSet);
    if (set == nullptr || set(&config) < 0) {
        YLOG_ERR("Failed to set cache config of [%s]", arg->pSpace->szPath);
        return -1;
    }
    return 0;
}

// Unlike FlashCache_Create, this needs a configuration and does not store it again. The SSD space
// is known by its UUID, and its path is read from the current space list, so the SSD path in the
// configuration is not relied on.
int FlashCache_Load(const VSPACE_CREATE_ARG *arg, char *out)
{
    if (arg == nullptr || arg->szDevice == nullptr || arg->pConfig == nullptr || out == nullptr) {
        YLOG_ERR("bad parameters");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const auto &config = *static_cast<const FLASHCACHE_CONF *>(arg->pConfig);
    FcacheSpaceList ssds;
    // An empty list fails just like an error, because there is no SSD to build the cache on.
    if (ZELKSpaceInfoEnum(ZELK_SPACE_TYPE_SSD_CACHE, &ssds.head) <= 0) {
        YLOG_ERR("No SSD Cache found, [0x%04X %s:%d]", YLIBCErrorGetCode(), YLIBCErrorGetFile(),
                 YLIBCErrorGetLine());
        YLIB_SET_ERR(VSPACE_ERR_STEP);
        return -1;
    }
    const SPACE_INFO *ssd = nullptr;
    // Stops at the first match. The match points into the list held by ssds, which must stay alive
    // until the cache has been created from its path.
    for (const SPACE_INFO *s = ssds.head; s != nullptr && ssd == nullptr; s = s->next) {
        // The UUID text is a new allocation for each space, freed at the end of the turn; a space
        // without a readable UUID is passed over.
        std::unique_ptr<char, decltype(&std::free)> uuid(ZELKSpaceUUIDGet(s), std::free);
        if (uuid && config.szSSDSpaceUUID != nullptr && std::strcmp(uuid.get(), config.szSSDSpaceUUID) == 0)
            ssd = s;
    }
    if (ssd == nullptr) {
        YLOG_ERR("No SSD Cache space found, UUID: %s[0x%04X %s:%d]",
                 config.szSSDSpaceUUID != nullptr ? config.szSSDSpaceUUID : "",
                 YLIBCErrorGetCode(), YLIBCErrorGetFile(), YLIBCErrorGetLine());
        YLIB_SET_ERR(VSPACE_ERR_STEP);
        return -1;
    }
    const std::uint64_t limit = FlashCacheMaxSizeGet(ssd->szPath, config.szCachedDevPath);
    if (limit == 0) {
        YLOG_ERR("Failed to get max cache size");
        return -1;
    }
    FlashCacheLib lib;
    return FcacheCreateOn(lib, ssd->szPath, arg->szDevice, config, limit, out);
}

int FlashCache_UnLoad(const VSPACE_DELETE_ARG *arg)
{
    if (arg == nullptr || arg->szLayerPath == nullptr) {
        YLOG_ERR("bad parameters");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    FlashCacheLib lib;
    auto remove = YLIB_FLASHCACHE_SYM(lib, ZELKFlashCacheDelete);
    // Null stands where FlashCache_Delete passes the statistics. Nothing more is done here, so the
    // configuration that a later load needs is not touched by this function.
    if (remove == nullptr || remove(arg->szLayerPath, nullptr) < 0) {
        YLOG_ERR("failed to remove flashcache %s [0x%04X %s:%d]", arg->szLayerPath,
                 YLIBCErrorGetCode(), YLIBCErrorGetFile(), YLIBCErrorGetLine());
        return -1;
    }
    return 0;
}

// Works in a fixed order: statistics, cache, SSD space, configuration. A step that fails ends the
// call, and the steps after it are not tried.
int FlashCache_Delete(const VSPACE_DELETE_ARG *arg)
{
    if (arg == nullptr || arg->szLayerPath == nullptr || arg->pSpace == nullptr) {
        YLOG_ERR("bad parameters");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    FlashCacheLib lib;
    FlashCacheStat stat(lib);
    // Read before the cache is removed, because the path of the SSD space is taken from these
    // statistics afterwards, when the layer can no longer be asked.
    const int found = stat.Get(arg->szLayerPath);
    if (found <= 0 || stat.Stat() == nullptr) {
        YLOG_ERR("failed to get statistic of flashcache [%s], ret=%d [0x%04X %s:%d]",
                 arg->szLayerPath, found, YLIBCErrorGetCode(), YLIBCErrorGetFile(),
                 YLIBCErrorGetLine());
        return -1;
    }
    auto remove = YLIB_FLASHCACHE_SYM(lib, ZELKFlashCacheDelete);
    if (remove == nullptr || remove(arg->szLayerPath, stat.Stat()) < 0) {
        YLOG_ERR("failed to remove flashcache [%s] [0x%04X %s:%d]", arg->szLayerPath,
                 YLIBCErrorGetCode(), YLIBCErrorGetFile(), YLIBCErrorGetLine());
        return -1;
    }
    // The SSD cache space served only this cache.
    const char *ssd = stat.Stat()->szSSDSpacePath;
    if (ssd == nullptr || SpaceDeleteByPath(ssd) != 0)
        return -1;
    auto forget = YLIB_FLASHCACHE_SYM(lib, ZELKFlashCacheConfigDelete);
    FLASHCACHE_SEARCH search{};
    // The entry is searched by the space's reference here, not by UUID as in FlashCache_Change.
    search.kind = FLASHCACHE_SEARCH_REFERENCE;
    search.szReference = arg->pSpace->szReference;
    if (forget == nullptr || forget(&search) < 0) {
        YLOG_ERR("failed to remove cache config of %s", arg->pSpace->szReference);
        return -1;
    }
    return 0;
}

namespace {

// Reads the SSD space's block, replaces the reference alone and writes the block back, so its
// other fields survive. Failures are only logged: there is no result, and FlashCache_Change
// carries on regardless.
void FcacheSSDReferenceSet(const char *spacePath, const char *uuid)
{
    SPACE_SSD_CACHE_REQUEST request{spacePath, nullptr, nullptr};
    FcacheSpaceList ssd;
    if (ZELKSpaceSSDCacheInfoGet(&request, &ssd.head) != 0 || ssd.head == nullptr) {
        YLOG_ERR("failed to get SSD Space by space path [%s]", spacePath);
        return;
    }
    std::unique_ptr<ZELK_BLOCK, decltype(&ZELKSpaceBlockFree)> block(ZELKSpaceBlockAlloc(),
                                                                      ZELKSpaceBlockFree);
    if (!block) {
        YLOG_ERR("failed to alloc SSD zelkblock for space path [%s]", spacePath);
        return;
    }
    if (ZELKSpaceBlockGet(ssd.head, block.get()) != 1) {
        YLOG_ERR("failed to get SSD zelkblock of SSD space path [%s]", ssd.head->szPath);
        return;
    }
    // The copy stops one byte short of the field, so the last zero written here remains as the
    // terminator; a longer UUID is cut.
    std::memset(block->szReference, 0, sizeof block->szReference);
    std::strncpy(block->szReference, uuid, sizeof block->szReference - 1);
    if (ZELKSpaceBlockSet(ssd.head, block.get()) != 0)
        YLOG_ERR("failed to set SSD zelkblock of SSD space path [%s]", ssd.head->szPath);
}

} // namespace

int FlashCache_Change(const VSPACE_CHANGE_ARG *arg)
{
    if (arg == nullptr || arg->pSpace == nullptr || arg->flags == 0) {
        YLOG_ERR("bad parameters");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // Other flags do not concern the cache and succeed without work; only a call with no flag at
    // all is an error.
    if ((arg->flags & (VSPACE_CHANGE_REFERENCE | VSPACE_CHANGE_RAID_UUID)) == 0)
        return 0;
    const bool newReference = (arg->flags & VSPACE_CHANGE_REFERENCE) != 0;
    const bool newUUID = (arg->flags & VSPACE_CHANGE_RAID_UUID) != 0;
    // The arguments for both kinds of change are checked before anything is written, so a bad call
    // leaves nothing half changed.
    if (newReference && arg->szNewReferencePath == nullptr) {
        YLOG_ERR("bad parameters, please provide szNewReferencePath");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    if (newUUID && (arg->szOldRaidUUID == nullptr || arg->szNewRaidUUID == nullptr)) {
        YLOG_ERR("bad parameters, please provide RAID UUID (old: %s, new: %s)",
                 arg->szOldRaidUUID != nullptr ? arg->szOldRaidUUID : "",
                 arg->szNewRaidUUID != nullptr ? arg->szNewRaidUUID : "");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // This space's own configuration: by the UUID it was stored under (the
    // old one, or the space's when only the reference changes).
    std::unique_ptr<char, decltype(&std::free)> spaceUUID(nullptr, std::free);
    const char *key = arg->szOldRaidUUID;
    if (key == nullptr) {
        // ZELKSpaceUUIDGet returns allocated text and key merely borrows it, so the owner is
        // declared outside this block to outlast the search.
        spaceUUID.reset(ZELKSpaceUUIDGet(arg->pSpace));
        key = spaceUUID.get();
    }
    FlashCacheLib lib;
    auto get = YLIB_FLASHCACHE_SYM(lib, ZELKFlashCacheConfigGet);
    auto release = YLIB_FLASHCACHE_SYM(lib, ZELKFlashCacheConfigFree);
    auto search = YLIB_FLASHCACHE_SYM(lib, ZELKFlashCacheConfSearch);
    auto set = YLIB_FLASHCACHE_SYM(lib, ZELKFlashCacheConfigSet);
    FLASHCACHE_CONF *list = nullptr;
    // The four functions are checked before the list is fetched, so there is never a list that
    // could not be released or saved.
    if (get == nullptr || release == nullptr || search == nullptr || set == nullptr ||
        get(nullptr, &list) < 0) {
        YLOG_ERR("Failed to get cache config");
        return -1;
    }
    // Declared after lib and therefore destroyed before it, while the object that supplied the
    // release function still exists.
    std::unique_ptr<FLASHCACHE_CONF, decltype(release)> owned(list, release);
    FLASHCACHE_SEARCH bySpace{};
    bySpace.kind = FLASHCACHE_SEARCH_UUID;
    bySpace.szKey = key;
    FLASHCACHE_CONF *config = nullptr;
    if (key == nullptr || search(&bySpace, list, &config) != 1 || config == nullptr) {
        YLOG_ERR("No cache config of space [%s]", arg->pSpace->szPath);
        return -1;
    }
    // The new texts are ours: the library's own pointers go back before the
    // list is freed.
    char *const oldReference = config->szReferencePath;
    char *const oldRaidUUID = config->szRaidUUID;
    // The configuration's members are plain char pointers, so the new texts need writable copies,
    // and these must live until set has returned.
    std::string reference = newReference ? arg->szNewReferencePath : "";
    std::string raidUUID = newUUID ? arg->szNewRaidUUID : "";
    if (newReference)
        config->szReferencePath = reference.data();
    bool uuidChanged = false;
    if (newUUID) {
        FcacheSSDReferenceSet(arg->pSpace->szPath, arg->szNewRaidUUID);
        // An entry that already carries the new UUID is left as it is, and uuidChanged stays
        // false. Otherwise, with equal old and new UUIDs, the removal below would delete the entry
        // just saved.
        if (config->szRaidUUID == nullptr || std::strcmp(config->szRaidUUID, arg->szNewRaidUUID) != 0) {
            config->szRaidUUID = raidUUID.data();
            uuidChanged = true;
        }
    }
    const int rc = set(config);
    // Put back before rc is examined, so the failure return also releases the list with its
    // original pointers.
    config->szReferencePath = oldReference;
    config->szRaidUUID = oldRaidUUID;
    if (rc < 0) {
        YLOG_ERR("Failed to set cache config of [%s]", arg->pSpace->szPath);
        return -1;
    }
    // Saving under a new UUID does not replace the entry under the old one, so that is removed
    // separately, and only after the new one is stored. A failure here is just logged, because the
    // new configuration is already in place.
    if (uuidChanged) {
        auto forget = YLIB_FLASHCACHE_SYM(lib, ZELKFlashCacheConfigDelete);
        FLASHCACHE_SEARCH old{};
        old.kind = FLASHCACHE_SEARCH_UUID;
        old.szKey = arg->szOldRaidUUID;
        if (forget == nullptr || forget(&old) < 0)
            YLOG_ERR("failed to remove cache config by space UUID [%s]", arg->szOldRaidUUID);
    }
    return 0;
}

// Finding statistics for the device is the whole test. The answer is set to 1 on success and
// otherwise left untouched; a missing cache is reported as -1, like a failed query.
int FlashCache_Status(const VSPACE_STATUS_ARG *arg, int *answer)
{
    if (arg == nullptr || arg->szDevice == nullptr || answer == nullptr) {
        YLOG_ERR("bad parameters");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    FlashCacheLib lib;
    FlashCacheStat stat(lib);
    const int found = stat.Get(arg->szDevice);
    if (found < 0) {
        YLOG_ERR("failed to get statistic of flashcache %s", arg->szDevice);
        return -1;
    }
    if (found == 0) {
        YLOG_ERR("no flashcache found for space [%s]", arg->szDevice);
        return -1;
    }
    *answer = 1;
    return 0;
}

int FlashCache_Init(int)
{
    return 0;
}

int FlashCache_CanApply(const VSPACE_CAN_APPLY_ARG *arg)
{
    if (arg == nullptr) {
        YLOG_ERR("bad parameters");
        return 0;
    }
    if (arg->spaceType != ZELK_SPACE_TYPE_VOLUME && arg->spaceType != ZELK_SPACE_TYPE_ISCSI)
        return 0;
    // Comes after the type check, so force waives the need for a configuration but cannot bring
    // the cache to another type of space.
    if (arg->force != 0)
        return 1;
    // These three actions need a configuration and the others do not: without one, action 2 gives
    // 0 and action 1 gives 1.
    if (arg->action == 0 || arg->action == 2 || arg->action == 4)
        return arg->pConfig != nullptr ? 1 : 0;
    return 1;
}

int FlashCache_IsSupported()
{
    // Any answer other than 1 counts as not supported.
    return YLIBCINFOIsDefaultYes("support_ssd_cache") == 1 ? 1 : 0;
}

int FlashCache_ConfSearch(const VSPACE_CONF_SEARCH_ARG *arg, void **config)
{
    if (arg == nullptr || arg->szSpaceUUID == nullptr || arg->pConfigList == nullptr ||
        config == nullptr) {
        YLOG_ERR("bad parameters");
        return 0;
    }
    FlashCacheLib lib;
    auto search = YLIB_FLASHCACHE_SYM(lib, ZELKFlashCacheConfSearch);
    if (search == nullptr)
        return 0;
    FLASHCACHE_SEARCH bySpace{};
    bySpace.kind = FLASHCACHE_SEARCH_UUID;
    bySpace.szKey = arg->szSpaceUUID;
    FLASHCACHE_CONF *found = nullptr;
    // The caller's pointer is written only after a match; bad parameters, a missing function and
    // no match all give 0 and leave it alone.
    if (search(&bySpace, static_cast<FLASHCACHE_CONF *>(arg->pConfigList), &found) != 1)
        return 0;
    *config = found;
    return 1;
}

// The caller owns the list and gives it back through FlashCache_ConfigFree, which also accepts the
// null returned here on failure.
void *FlashCache_ConfigGet()
{
    FlashCacheLib lib;
    auto get = YLIB_FLASHCACHE_SYM(lib, ZELKFlashCacheConfigGet);
    FLASHCACHE_CONF *list = nullptr;
    if (get == nullptr || get(nullptr, &list) < 0) {
        YLOG_ERR("Failed to get cache config");
        return nullptr;
    }
    return list;
}

void FlashCache_ConfigFree(void *list)
{
    if (list == nullptr)
        return;
    FlashCacheLib lib;
    // The list came from the library, so it is released by the library's own function and not by
    // free().
    if (auto release = YLIB_FLASHCACHE_SYM(lib, ZELKFlashCacheConfigFree))
        release(static_cast<FLASHCACHE_CONF *>(list));
}

} // namespace ylib::vspace
