/*
 * Asks the file system afresh on each call, with lstat for the entry itself and stat for its
 * target; a failed call of any kind counts as nothing there.
 */
#include "testing/support/compare/file_state.h"

#include <sys/stat.h>

namespace ylib_testing {

bool exists(const std::string &path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

bool targetExists(const std::string &path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

bool isFolder(const std::string &path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

mode_t modeOf(const std::string &path)
{
    struct stat st {};
    // The mask drops the file type, so 0100644 becomes 0644.
    return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

mode_t targetModeOf(const std::string &path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

}  // namespace ylib_testing
