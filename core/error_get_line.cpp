/*
 * Returns the recorded line number, zero after a code-only set.
 */
#include "core/internal/error_state.h"
#include "ylib_error.h"

extern "C" int YLIBCErrorGetLine(void) { return ylib::error_state::line; }
