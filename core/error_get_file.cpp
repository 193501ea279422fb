/*
 * Returns the recorded source file, null after a code-only set.
 */
#include "core/internal/error_state.h"
#include "ylib_error.h"

extern "C" const char *YLIBCErrorGetFile(void) { return ylib::error_state::file; }
