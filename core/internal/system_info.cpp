/*
 * Reads one-line answers from files below a system root and matches platform names against lists
 * of prefixes.
 */
#include "core/internal/system_info.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/internal/log.h"

namespace ylib::sysinfo {

std::optional<std::string> ReadRootFile(const char *szRoot, const char *szName,
                                        const char *szWhat)
{
    char path[128];
    int n = snprintf(path, sizeof path, "%s/.system_info/%s", szRoot, szName);
    // snprintf returns the length the whole path needs, so 128 or more means it was cut.
    if (n < 0 || static_cast<size_t>(n) >= sizeof path) {
        YLOG_ERR("path of [%s] too long", szRoot);
        return std::nullopt;
    }
    std::unique_ptr<FILE, int (*)(FILE *)> fp(fopen(path, "re"), fclose);
    if (!fp) {
        if (errno == ENOENT)
            YLOG_ERR("[%s] doesn't exist, check model name for %s", path, szWhat);
        else
            YLOG_ERR("failed to open [%s], errno=%m", path);
        return std::nullopt;
    }
    char line[64];
    // An empty file fails here too, while a blank first line gives an empty string.
    if (!fgets(line, sizeof line, fp.get())) {
        YLOG_ERR("failed to fgets contents from [%s], errno=%m", path);
        return std::nullopt;
    }
    // Without a newline strcspn gives the full length, and the write lands on the terminator.
    line[strcspn(line, "\n")] = '\0';
    return std::string(line);
}

bool PlatformIn(const char *szPlatform, const char *const *entries, std::size_t count)
{
    // An entry "ab" matches "ab" and "abc", but not "a".
    for (std::size_t i = 0; i < count; ++i)
        if (strncmp(szPlatform, entries[i], strlen(entries[i])) == 0)
            return true;
    return false;
}

} // namespace ylib::sysinfo
