/*
 * Stores a code alone, clearing the place so no stale one remains.
 */
#include "core/internal/error_state.h"
#include "ylib_error.h"

extern "C" void YLIBCErrorSetCode(int code)
{
    ylib::error_state::code = code;
    ylib::error_state::file = nullptr;
    ylib::error_state::line = 0;
}
