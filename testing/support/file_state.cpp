/*
 * Both checks report only whether lstat or stat succeeded, so any error reads as false.
 */
#include "testing/support/file_state.h"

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

}  // namespace ylib_testing
