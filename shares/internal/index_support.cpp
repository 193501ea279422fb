/*
 * Answers whether index features are switched on and makes paths absolute. The five system
 * switches are read together on first use, or again by LoadSwitches, and kept in one structure
 * that a mutex guards. Package switches bypass that store and are read from their file on each
 * call.
 */
#include "shares/internal/index_support.h"

#include <array>
#include <cerrno>
#include <climits>
#include <mutex>
#include <strings.h>
#include <unistd.h>

#include "core/internal/error_keep.h"
#include "ylib_file.h"
#include "ylib_info.h"

namespace zelk::index {

namespace {

// The order must match the Switch enum, because SwitchOn uses the enum value as the index into the
// answers.
constexpr std::array<const char *, 5> kIndexSwitchKeys = {
    "supportphoto", "supportmediaservice", "supportvideodeck", "supportphotopersonal",
    "supportfileindex"};

struct IndexSwitches {
    bool loaded = false;
    std::array<bool, 5> on{};
    bool media = false;
};

std::mutex gIndexSwitchMutex;
IndexSwitches gIndexSwitches;

// The 16 bytes the appliance reads: a longer value is not read and is off.
bool index_key_is_yes(const char *szFile, const char *szKey)
{
    // A missing key or file is simply "off"; the caller's error state stays.
    ylib::ErrorStateKeeper keep;
    char szValue[16] = {};
    if (YLIBCFileGetKeyValue(szFile, szKey, szValue, sizeof szValue, 0) <= 0)
        return false;
    return strcasecmp(szValue, "yes") == 0;
}

// The caller must hold the mutex already; locking it again here would deadlock, as std::mutex is
// not recursive.
void index_load_locked()
{
    for (std::size_t i = 0; i < kIndexSwitchKeys.size(); ++i)
        gIndexSwitches.on[i] = index_key_is_yes(YLIB_INFO_DEFAULTS_CONF, kIndexSwitchKeys[i]);
    gIndexSwitches.media = gIndexSwitches.on[0] || gIndexSwitches.on[1] || gIndexSwitches.on[2] ||
                           gIndexSwitches.on[3];
    gIndexSwitches.loaded = true;
}

} // namespace

void LoadSwitches()
{
    const std::lock_guard lock(gIndexSwitchMutex);
    index_load_locked();
}

bool SwitchOn(Switch which)
{
    const std::lock_guard lock(gIndexSwitchMutex);
    if (!gIndexSwitches.loaded)
        index_load_locked();
    return gIndexSwitches.on[static_cast<std::size_t>(which)];
}

bool MediaSupported()
{
    const std::lock_guard lock(gIndexSwitchMutex);
    if (!gIndexSwitches.loaded)
        index_load_locked();
    return gIndexSwitches.media;
}

bool PackageSwitchOn(const char *szFile, const char *szKey) { return index_key_is_yes(szFile, szKey); }

std::optional<std::string> AbsoluteOf(std::string_view path)
{
    if (!path.empty() && path[0] == '/')
        return std::string(path);
    if (path.starts_with("./"))
        path.remove_prefix(2);
    std::string cwd(PATH_MAX, '\0');
    if (::getcwd(cwd.data(), cwd.size()) == nullptr)
        return std::nullopt;
    // The buffer has PATH_MAX bytes, so it is cut at the terminator before text is added.
    cwd.resize(std::char_traits<char>::length(cwd.c_str()));
    // In "/tmp", "./a" gives "/tmp/a"; in "/" no second slash is added, giving "/a".
    if (cwd != "/")
        cwd += '/';
    cwd += path;
    return cwd;
}

} // namespace zelk::index
