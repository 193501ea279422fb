/*
 * Reads one entry of a status file and parses it into the caller's hash or list. The entry is
 * found by its key or, when no key is given, by the space path inside it. The lookup runs under a
 * shared lock, and the parse works on a private copy.
 */
#include <string>
#include <sys/file.h>
#include <sys/stat.h>

#include "core/internal/log.h"
#include "storage/internal/vspace_layer.h"
#include "ylib_file.h"

namespace {

constexpr int kVspaceEntryMax = 1024;  // 1023 characters and the NUL

// The entry whose SPACE item equals the path, found line by line.
std::optional<std::string> VspaceFindBySpace(const char *file, const char *spacePath)
{
    std::optional<std::string> found;
    const std::string_view wanted = spacePath;
    // The callback returns true to go on to the next line and false to stop.
    bool opened = ylib::vspace::ForEachStatusLine(file, [&](std::string_view line) {
        size_t eq = line.find("=\"");
        if (eq == std::string_view::npos) {
            return true;
        }
        std::string_view value = line.substr(eq + 2);
        size_t close = value.find('"');
        size_t at = value.find("SPACE:");
        if (close == std::string_view::npos || at == std::string_view::npos) {
            return true;
        }
        size_t comma = value.find(',', at);
        if (comma == std::string_view::npos) {
            return true;
        }
        // In k="SPACE:/dev/vg1,HA:x" the value starts after the opening quote, at is 0 and comma
        // is 14, so the 8 characters from 6 on are "/dev/vg1". The whole item is compared:
        // "/dev/vg10" does not match.
        std::string_view space = value.substr(at + 6, comma - at - 6);
        if (space != wanted) {
            return true;
        }
        // Copied into a string of its own, as the view belongs to the line being read.
        found = std::string(value.substr(0, close));
        return false;
    });
    if (!opened) {
        YLOG_ERR("failed to fopen [%s], errno=%m", file);
    }
    return found;
}

}  // namespace

extern "C" int ZELKVirtualSpaceLayerGet(const char *szFile, const VSPACE_LAYER_CRITERIA *pCriteria,
                                        PYLIBSZHASH *ppHash, VSPACE_LAYER_ENTRY **ppList)
{
    // A key or a space path must be given, and the key wins when both are. When ppHash is passed,
    // it must already point to a table.
    if (szFile == nullptr || pCriteria == nullptr ||
        (pCriteria->szKey == nullptr && pCriteria->szSpacePath == nullptr) ||
        (ppHash != nullptr && *ppHash == nullptr)) {
        YLOG_ERR("bad parameters");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // A status file in /tmp that is not root's own counts as missing.
    if (!ylib::vspace::OpenStatusFile(szFile).Valid()) {
        YLIB_SET_ERR(YLIB_ERR_NOT_FOUND);
        return -1;
    }
    ylib::vspace::StatusLock lock;
    // Readers can share this lock, while a holder of an exclusive one keeps them waiting or out.
    if (!lock.Take(LOCK_SH)) {
        return -1;
    }
    std::string entry;
    if (pCriteria->szKey != nullptr) {
        char value[kVspaceEntryMax] = {};
        int got = YLIBCFileGetKeyValue(szFile, pCriteria->szKey, value, sizeof value, 0);
        if (got <= 0) {
            // An empty result and a file that cannot be opened both count as "not found"; other
            // failures are logged and keep their own error code.
            if (got < 0 && YLIBCErrorGetCode() != YLIB_ERR_OPEN) {
                YLOG_ERR("failed to get key (%s) from %s. [0x%04X %s:%d]", pCriteria->szKey, szFile,
                         YLIBCErrorGetCode(), YLIBCErrorGetFile(), YLIBCErrorGetLine());
                return -1;
            }
            YLIB_SET_ERR(YLIB_ERR_NOT_FOUND);
            return -1;
        }
        entry = value;
    } else {
        std::optional<std::string> found = VspaceFindBySpace(szFile, pCriteria->szSpacePath);
        if (!found) {
            YLIB_SET_ERR(YLIB_ERR_NOT_FOUND);
            return -1;
        }
        entry = std::move(*found);
    }
    // The entry is already copied, so writers need not wait for the parse.
    lock.Release();
    return ylib::vspace::ParseEntry(entry, ppHash, ppList) ? 0 : -1;
}
