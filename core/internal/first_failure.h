// The error state of the first of several failing steps: a step that fails
// records it (later failures, and the clean-up steps' own codes, do not
// replace it) and Restore() puts it back at the end.
#pragma once

#include "ylib_error.h"

namespace ylib {

class FirstFailure {
public:
    // Records the state in force now unless a failure came first; -1.
    int Fail()
    {
        if (!failed_) {
            failed_ = true;
            code_ = YLIBCErrorGetCode();
            file_ = YLIBCErrorGetFile();
            line_ = YLIBCErrorGetLine();
        }
        return -1;
    }
    bool Failed() const { return failed_; }
    // 0, or -1 once a step failed.
    int Result() const { return failed_ ? -1 : 0; }
    void Restore() const
    {
        if (failed_)
            YLIBCErrorSet(code_, file_, line_);
    }

private:
    bool failed_ = false;
    int code_ = 0;
    const char *file_ = nullptr;
    int line_ = 0;
};

}  // namespace ylib
