#include "core/internal/md4.h"

#include <cstring>
#include <nettle/md4.h>
#include <strings.h>

namespace ylib::md4 {

void digest(const uint8_t *data, size_t n, uint8_t out[16])
{
    md4_ctx ctx;
    md4_init(&ctx);
    md4_update(&ctx, n, data);
    md4_digest(&ctx, MD4_DIGEST_SIZE, out);
    // The block buffer held password bytes.
    explicit_bzero(&ctx, sizeof ctx);
}

}  // namespace ylib::md4
