#include <crypt.h>
#include <cstring>
#include <string>

#include "core/internal/kernel_calls.h"
#include "core/internal/log.h"
#include "zelk_user.h"

namespace {

// "$1$" and eight salt characters from the kernel's random source; the
// clock would give every user created in one second the same salt.
bool fresh_md5_salt(std::string &salt)
{
    unsigned char bytes[8];
    if (!ylib::RandomBytes(bytes, sizeof bytes))
        return false;
    salt = "$1$";
    for (unsigned char b : bytes)
        salt += USERISaltChar(b);
    return true;
}

}  // namespace

extern "C" const char *SzSDKIWrapMD5Encrypt(const char *szPasswd, const char *szSalt)
{
    if (szPasswd == nullptr || szSalt == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return nullptr;
    }
    std::string salt;
    if (*szSalt == '\0') {
        if (!fresh_md5_salt(salt)) {
            YLIB_SET_ERR(YLIB_ERR_GENERIC);
            return nullptr;
        }
    } else if (BlZELKUserIsPasswdMD5Encrypt(szSalt) == 1) {
        salt = szSalt;  // crypt() takes the salt part: a changed password keeps it
    } else {
        // The salt text holds at most 31 characters.
        salt = std::string("$1$") + std::string(szSalt).substr(0, 28);
    }
    const char *hash = crypt(szPasswd, salt.c_str());
    // This C library answers a failure with a "*" token instead of NULL.
    if (hash == nullptr || hash[0] == '*') {
        YLIB_SET_ERR(YLIB_ERR_GENERIC);
        return nullptr;
    }
    return hash;
}
