// The tables of the system's string cipher, built once per process from the
// key that the settings (or their built-in defaults) give.
#pragma once

#include "core/internal/rotor.h"

namespace ylib::cipher {

// nullptr (logged) when the key cannot be derived; tried again next time.
const rotor::Tables *tables();

}  // namespace ylib::cipher
