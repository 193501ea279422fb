// Small file helpers the steps share.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "ylib_error.h"

namespace updt::steps {

// A step's result for a file it could not write: -1, with the writer's
// code (a failed write, sync or rename) as the error state, which tells
// the full update that a file of the upgrade is unwritten, unlike the
// failures steps report for what they found.
inline int FailedWrite(int code, int line)
{
    YLIBCErrorSet(code, "updater_lib", line);
    return -1;
}

// Whether an error state is a failed write, sync or rename, or a full,
// read-only or failing disk: a file left unwritten, not a state the step
// found.
inline bool IsWriteFailure(int code)
{
    return code == YLIB_ERR_WRITE || code == YLIB_ERR_RENAME || code == YLIB_ERR_NO_SPACE ||
           code == YLIB_ERR_IO || code == YLIB_ERR_READ_ONLY_FS;
}

struct FileClose {
    void operator()(FILE *f) const { fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileClose>;

// Every from in text replaced by to, left to right, a replacement never
// searched again: what sed's "s/from/to/g" makes of a text when from holds
// no line end.
inline std::string ReplacedAll(std::string text, std::string_view from, std::string_view to)
{
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

}  // namespace updt::steps
