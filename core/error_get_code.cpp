/*
 * Returns the shared error code, zero until something sets it.
 */
#include "core/internal/error_state.h"
#include "ylib_error.h"

extern "C" int YLIBCErrorGetCode(void) { return ylib::error_state::code; }
