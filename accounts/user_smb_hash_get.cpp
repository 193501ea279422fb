#include <cstdio>
#include <cstring>

#include "core/internal/log.h"
#include "ylib_smbhash.h"
#include "zelk_user.h"

namespace {

// 32 "X" is the Samba password file's own "no usable hash": a hash that
// cannot be computed is never written as whatever the buffer held.
void write_smb_hash(int (*hash)(const char *, unsigned char *, size_t), const char *szPasswd,
                    char *szOut)
{
    if (szPasswd == nullptr || szOut == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return;
    }
    unsigned char raw[YLIB_SMB_HASH_SIZE] = {};
    if (hash(szPasswd, raw, sizeof raw) != 0) {
        std::memset(szOut, 'X', 32);
        szOut[32] = '\0';
        return;
    }
    for (size_t i = 0; i < sizeof raw; ++i)
        std::snprintf(szOut + 2 * i, 3, "%02X", raw[i]);
}

}  // namespace

extern "C" void USERISmbLMHashGet(const char *szPasswd, char szOut[33])
{
    write_smb_hash(ZELKEncodingSmbLMHash, szPasswd, szOut);
}

extern "C" void USERISmbNTHashGet(const char *szPasswd, char szOut[33])
{
    write_smb_hash(ZELKEncodingSmbMD4Hash, szPasswd, szOut);
}
