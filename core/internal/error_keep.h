// Keeps the caller's error state across work that may set codes of its own
// (reading a setting, running plug-ins): the state in force before is in
// force after.
#pragma once

#include "ylib_error.h"

namespace ylib {

class ErrorStateKeeper {
public:
    ErrorStateKeeper()
        : code_(YLIBCErrorGetCode()), file_(YLIBCErrorGetFile()), line_(YLIBCErrorGetLine())
    {
    }
    ~ErrorStateKeeper() { YLIBCErrorSet(code_, file_, line_); }
    ErrorStateKeeper(const ErrorStateKeeper &) = delete;
    ErrorStateKeeper &operator=(const ErrorStateKeeper &) = delete;

private:
    int code_;
    const char *file_;
    int line_;
};

}  // namespace ylib
