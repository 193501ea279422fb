/*
 * Keeps one last-error record for the whole process, without locking.
 */
#include "core/internal/error_state.h"
#include "ylib_error.h"

namespace ylib::error_state {
int code = 0;
const char *file = nullptr;
int line = 0;
}

extern "C" int YLIBCErrorSet(int code, const char *szFile, int line)
{
    ylib::error_state::code = code;
    // Only the pointer is kept, so the string must outlive the record.
    ylib::error_state::file = szFile;
    ylib::error_state::line = line;
    return code;
}
