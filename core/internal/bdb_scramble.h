// The value scrambler of the database files: a rotor with tables of its own,
// built once per process from the key the settings (or their built-in
// defaults) give. Every value passes through it on its way in and out.
#pragma once

#include <cstddef>

#include "core/internal/rotor.h"

namespace ylib::bdb {

// nullptr (logged, 0x8000) when the key cannot be derived.
const rotor::Tables *scrambler();

// Scrambles (or unscrambles: the same routine) cbSrc bytes into the caller's
// buffer *ppData of *pcbData bytes, which is cleared first. 0; -1 (0x0D00 for
// NULL arguments, 0x0100 when the buffer is too small).
int scramble_into(const void *pSrc, size_t cbSrc, void **ppData, size_t *pcbData);

}  // namespace ylib::bdb
