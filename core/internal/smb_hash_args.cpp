/*
 * Screens the password pointer and output buffer for an SMB hash, setting an error code before
 * each refusal.
 */
#include "core/internal/smb_hash_args.h"

#include "core/internal/log.h"
#include "ylib_smbhash.h"

namespace ylib::smbhash {

bool args_ok(const char *szPassword, const unsigned char *pbOut, size_t cbOut)
{
    // Only null is refused here; an empty password passes.
    if (szPassword == nullptr || pbOut == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return false;
    }
    if (cbOut < YLIB_SMB_HASH_SIZE) {
        YLIB_SET_ERR(YLIB_ERR_BUFFER_SMALL);
        return false;
    }
    return true;
}

}  // namespace ylib::smbhash
