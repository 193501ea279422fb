// The three process globals behind the error state.
#pragma once

namespace ylib::error_state {
extern int code;
extern const char *file;
extern int line;
}
