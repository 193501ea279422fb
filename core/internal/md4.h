// MD4 message digest (RFC 1320) for the NT password hash, on nettle's MD4.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ylib::md4 {

// The 16-byte digest of n bytes.
void digest(const uint8_t *data, size_t n, uint8_t out[16]);

}  // namespace ylib::md4
