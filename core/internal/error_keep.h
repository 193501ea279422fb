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
    ~ErrorStateKeeper()
    {
        if (!forgotten_)
            YLIBCErrorSet(code_, file_, line_);
    }
    // The state in force when the keeper goes stays (a failure to report).
    void Forget() { forgotten_ = true; }
    ErrorStateKeeper(const ErrorStateKeeper &) = delete;
    ErrorStateKeeper &operator=(const ErrorStateKeeper &) = delete;

private:
    int code_;
    const char *file_;
    int line_;
    bool forgotten_ = false;
};

}  // namespace ylib
