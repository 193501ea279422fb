/*
 * Creates a uniquely named temporary file and later unlinks it by the remembered name.
 */
#include "core/internal/temp_file.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace ylib {

UniqueFd ScopedTempFile::Make(std::string stem)
{
    Remove();
    stem += "XXXXXX";
    // mkostemp writes the final name into stem, so path_ is taken from it afterwards.
    UniqueFd fd(mkostemp(stem.data(), O_CLOEXEC));
    if (fd.Valid())
        path_ = std::move(stem);
    return fd;
}

void ScopedTempFile::Remove()
{
    if (path_.empty())
        return;
    const int saved = errno;
    ::unlink(path_.c_str());
    errno = saved;
    path_.clear();
}

}  // namespace ylib
