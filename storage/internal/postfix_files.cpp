/*
 * Picks the GUID table and postfix map of a port type and finds a disk's GUID in the table's text.
 * DiskGuidOf gets that text from HotplugTableText, which asks the current listing's cache first
 * and reads the file only when the cache has no entry.
 */
#include "storage/internal/postfix_files.h"

#include <cstdio>
#include <utility>

#include "core/internal/conf_result.h"
#include "core/internal/key_value_read.h"
#include "core/internal/log.h"
#include "storage/internal/disk_io.h"
#include "zelk_external_disk.h"

namespace ylib::port {

namespace {

// A GUID longer than this never fitted the readers' buffer, so never counted.
constexpr std::size_t kMaxGuidChars = 255;

// The whole text of the table; nothing when it cannot be opened (in /tmp only
// a file of ours is) or read to its end.
std::optional<std::string> ReadTable(const char *path)
{
    ylib::UniqueFile fp;
    if (!ylib::conf::OpenForReading(path, fp))
        return std::nullopt;
    std::string text;
    char chunk[4096];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, fp.Get())) > 0)
        text.append(chunk, got);
    // fread gives 0 at the end and on an error alike; without this test a half-read table would
    // pass as complete.
    if (std::ferror(fp.Get()))
        return std::nullopt;
    return text;
}

} // namespace

bool PostfixFilesOf(int portType, PostfixFiles *files)
{
    if (portType == ZELK_PORT_ESATA) {
        *files = {ZELK_ESATA_GUID_TABLE, ZELK_ESATA_POSTFIX_MAP};
        return true;
    }
    if (portType == ZELK_PORT_USB) {
        *files = {ZELK_USB_GUID_TABLE, ZELK_USB_POSTFIX_MAP};
        return true;
    }
    YLOG_ERR("DISK_PORT_TYPE unsupported %d", portType);
    return false;
}

// The result can point into own, so the caller keeps own alive for as long as it uses the text.
const std::string *HotplugTableText(const char *szTable, std::optional<std::string> &own)
{
    ylib::disk::DiskReadCache *cache = ylib::disk::DiskReadCache::Current();
    if (cache != nullptr) {
        const auto known = cache->tableTexts.find(std::string_view(szTable));
        if (known != cache->tableTexts.end())
            return &known->second;
    }
    own = ReadTable(szTable);
    // A failed read is not put in the cache, so the next disk tries the file again.
    if (!own)
        return nullptr;
    return &ylib::disk::KeepAnswer(cache != nullptr ? &cache->tableTexts : nullptr, szTable, *own);
}

std::optional<std::string> DiskGuidOf(const char *szGuidTable, const char *szName)
{
    std::optional<std::string> own;
    const std::string *text = HotplugTableText(szGuidTable, own);
    if (text == nullptr)
        return std::nullopt;
    std::string guid;
    // A missing key and an overlong GUID look the same to the caller: 255 characters are accepted,
    // 256 are not.
    if (ylib::conf::FindKeyValueInText(*text, szName, 0, guid) != ylib::conf::KeyRead::kFound ||
        guid.size() > kMaxGuidChars)
        return std::nullopt;
    return guid;
}

} // namespace ylib::port
