/*
 * Finds a built-in service by its id and tells from the defaults file whether the appliance
 * supports it. Find turns the id into a position in a constant table, and FindForLink adds the
 * error state and a log line for a bad id. Supported works on a row the caller already has, so a
 * null result must be caught before it.
 */
#include "services/internal/service_table.h"

#include <strings.h>
#include <syslog.h>

#include "core/internal/error_keep.h"
#include "core/internal/log.h"
#include "ylib_file.h"
#include "ylib_info.h"

namespace zelk::service_table {

namespace {

// Rows must stay in id order without gaps, because Find takes the position from the id: 5 gives
// index 4, "video". Support keys fill from the front, since Supported stops at the first nullptr.
// The preset counts only for rows without keys, such as "spool".
constexpr std::array<Row, kServiceCount> kServiceRows = {{
    {1, "web", "web", "runweb", 0, kFolderShare, 1, 1, {"supportweb", nullptr, nullptr}},
    {2, "photo", "photo", "runphoto", 0, kFolderShare, 1, 1,
     {"supportphoto", "supportmediaservice", nullptr}},
    {3, "NetBackup", "NetBackup", "runnetbkp", 0, kFolderShare, 1, 1, {"netbkp", nullptr, nullptr}},
    {4, "download", "download", "download_enabled", 0, kFolderHidden, 1, 13,
     {"support_download", nullptr, nullptr}},
    {5, "video", "video", "runmediaservice", 0, kFolderShare, 1, 1,
     {"supportmediaservice", nullptr, nullptr}},
    {6, "music", "music", "runmediaservice", 0, kFolderShare, 1, 1,
     {"supportmediaservice", "support_audio", "supportitunes"}},
    {7, "mysql", "mysql", "runmysql", 0, kFolderDatabase, 1, 1, {"supportmysql", nullptr, nullptr}},
    {8, "spool", "printer", "", 1, kFolderHidden, 0, 1, {nullptr, nullptr, nullptr}},
    {9, "surveillance", "surveillance", "runsurveillance", 0, kFolderShare, 1, 1,
     {"supportsurveillance", nullptr, nullptr}},
    {10, "homes", "homes", "userHomeEnable", 1, kFolderShare, 0, 1, {nullptr, nullptr, nullptr}},
    {11, "pgsql", "pgsql", "runpgsql", 1, kFolderDatabase, 1, 1, {nullptr, nullptr, nullptr}},
}};

} // namespace

const Row *Find(int id)
{
    if (id < 1 || id > kServiceCount)
        return nullptr;
    return &kServiceRows[static_cast<std::size_t>(id - 1)];
}

const Row *FindForLink(int id)
{
    const Row *row = Find(id);
    if (row == nullptr) {
        // Set before logging, so that the code printed is the one for this failure.
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        syslog(LOG_ERR, "%s(%d)[%X] Failed to get service info : id = %d", __FILE_NAME__,
               __LINE__, YLIBCErrorGetCode(), id);
    }
    return row;
}

bool Supported(const Row &row)
{
    if (row.supportKeys[0] == nullptr)
        return row.supportedPreset == 1;
    ylib::ErrorStateKeeper keep; // an absent key is "no", not an error
    for (const char *key : row.supportKeys) {
        if (key == nullptr)
            break;
        // Zeroed anew for each key, so that a "yes" can't carry over from the key before.
        char szValue[8] = {};
        YLIBCFileGetKeyValue(YLIB_INFO_DEFAULTS_CONF, key, szValue, sizeof szValue, 0);
        // One "yes" is enough: "music" is supported when any of its three keys has it.
        if (strcasecmp(szValue, "yes") == 0)
            return true;
    }
    return false;
}

} // namespace zelk::service_table
