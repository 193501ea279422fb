// DES block encryption with the 7-byte keys of the LAN Manager hash, on
// nettle's DES: the 56 key bits are spread over 8 bytes, 7 bits each, the
// lowest (parity) bit of each byte left 0.
#pragma once

#include <cstdint>

namespace ylib::des {

// Enciphers one 8-byte block under the 8-byte key. Parity bits are ignored,
// and weak keys are used like any other: the empty password's half of the
// LM hash is enciphered under the all-zero key, which DES counts as weak.
void encrypt_block(const uint8_t key[8], const uint8_t in[8], uint8_t out[8]);

// Spreads 7 key bytes over 8.
void expand_key7(const uint8_t key7[7], uint8_t key8[8]);

}  // namespace ylib::des
