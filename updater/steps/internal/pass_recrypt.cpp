/*
 * A stored pass code passes through three forms here: Base64 text to cipher bytes, those to plain
 * text, and that to newly enciphered text. Each buffer that held the secret is wiped once the next
 * form exists or the step has failed.
 */
#include "updater/steps/internal/pass_recrypt.h"

#include <cstring>
#include <vector>

#include "core/internal/secret_buffer.h"
#include "updater/steps/internal/pass_code.h"
#include "updater/steps/internal/step_log.h"
#include "ylib_cipher.h"

namespace updt::steps {

int RecryptStored(const char *szStored, std::string &out)
{
    std::vector<unsigned char> decoded;
    if (!DecodeBase64(szStored, decoded)) {
        STEP_LOG("ZELKEncodingBase64Decode failed");
        return -1;
    }
    std::string plain(decoded.size() + 1, '\0');
    size_t cbPlain = plain.size();
    if (ZELKBufCrypt(decoded.data(), decoded.size(), plain.data(), &cbPlain) != 0) {
        ylib::Wipe(decoded);
        STEP_LOG("ZELKEncodingBase64Decode failed");
        return -1;
    }
    ylib::Wipe(decoded);
    // The plain text ends at its first zero byte; the string's own terminator bounds the scan.
    const size_t len = strlen(plain.c_str());
    // Four characters per started group of three, plus the terminator: 10 plain characters give 4
    // * 4 + 1 = 17.
    out.assign((len + 2) / 3 * 4 + 1, '\0');
    const bool ok = YLIBCryptSzEncrypt(plain.c_str(), out.data(), out.size()) != nullptr;
    // Wiped before the result is tested, so the failure path leaves no plain text either.
    ylib::WipeString(plain);
    if (!ok) {
        STEP_LOG("YLIBCryptSzEncrypt failed");
        return -1;
    }
    // Cuts the terminator and unused tail off the string.
    out.resize(strlen(out.c_str()));
    return 0;
}

}  // namespace updt::steps
