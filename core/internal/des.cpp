#include "core/internal/des.h"

#include <cstring>
#include <nettle/des.h>
#include <strings.h>

namespace ylib::des {

void encrypt_block(const uint8_t key[8], const uint8_t in[8], uint8_t out[8])
{
    des_ctx ctx;
    // nettle answers 0 for the weak keys but builds their schedule all the
    // same; the LM hash needs them (the all-zero key of an empty or short
    // password), so the answer is not a failure here. Parity bits are not
    // checked, so the 0 low bits of expand_key7 need no fixing.
    static_cast<void>(des_set_key(&ctx, key));
    des_encrypt(&ctx, DES_BLOCK_SIZE, out, in);
    // The schedule is derived from password bytes.
    explicit_bzero(&ctx, sizeof ctx);
}

void expand_key7(const uint8_t s[7], uint8_t k[8])
{
    k[0] = static_cast<uint8_t>(s[0] >> 1);
    k[1] = static_cast<uint8_t>(((s[0] & 0x01) << 6) | (s[1] >> 2));
    k[2] = static_cast<uint8_t>(((s[1] & 0x03) << 5) | (s[2] >> 3));
    k[3] = static_cast<uint8_t>(((s[2] & 0x07) << 4) | (s[3] >> 4));
    k[4] = static_cast<uint8_t>(((s[3] & 0x0F) << 3) | (s[4] >> 5));
    k[5] = static_cast<uint8_t>(((s[4] & 0x1F) << 2) | (s[5] >> 6));
    k[6] = static_cast<uint8_t>(((s[5] & 0x3F) << 1) | (s[6] >> 7));
    k[7] = static_cast<uint8_t>(s[6] & 0x7F);
    for (int i = 0; i < 8; ++i)
        k[i] = static_cast<uint8_t>(k[i] << 1);
}

}  // namespace ylib::des
