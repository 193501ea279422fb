/*
 * Converts one stored password in a configuration file from the form ZELKBufCrypt reads to the one
 * YLIBCryptSzEncrypt writes. The section is loaded into a hash, the value is replaced there, and
 * the section is saved from the hash. A missing file, section or key, an empty value and an
 * already converted one return 0 without a write, which lets the step run again.
 */
#include <cstring>
#include <string>
#include <vector>

#include "core/internal/secret_buffer.h"
#include "updater/steps/internal/pass_code.h"
#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"
#include "ylib_cipher.h"
#include "ylib_error.h"
#include "ylib_file.h"
#include "ylib_hash.h"

#define SECKEY_ERR_ARGS YLIBCErrorGetCode(), YLIBCErrorGetFile(), YLIBCErrorGetLine()

namespace {

// Frees the hash on each return path. Calls that get &hash.p may change the pointer, and the
// destructor frees the one held last.
struct SecKeyHash {
    PYLIBSZHASH p = YLIBCSzHashAlloc(1024);
    ~SecKeyHash() { YLIBCSzHashFree(p); }
};

// A value that an earlier run converted is Base64 whose deciphered text is
// a password: no control bytes. Converting it again would lose it.
bool SecKeyAlreadyConverted(const char *value)
{
    std::vector<unsigned char> decoded;
    if (!updt::steps::DecodeBase64(value, decoded) || decoded.empty()) return false;
    // Decoding only tests the form; the decipher call below starts from the text again.
    ylib::Wipe(decoded);
    // Four Base64 characters carry three bytes, with 4 bytes to spare: 24 characters give a buffer
    // of 22.
    std::string plain(strlen(value) / 4 * 3 + 4, '\0');
    if (YLIBCryptSzDecrypt(value, plain.data(), plain.size()) == nullptr) return false;
    const size_t len = strlen(plain.c_str());
    bool text = len > 0;
    // The cast keeps bytes from 0x80 up from comparing as negative, so UTF-8 passwords pass as
    // text.
    for (size_t i = 0; i < len; ++i)
        if (static_cast<unsigned char>(plain[i]) < 0x20 || plain[i] == 0x7f) text = false;
    ylib::WipeString(plain);
    return text;
}

}  // namespace

extern "C" int StrCryptUpdateFileSecKey(const char *szFile, const char *szSec, const char *szKey)
{
    const char *failed = szFile == nullptr ? "((void *)0) != szFile"
                         : szSec == nullptr ? "((void *)0) != szSec"
                         : szKey == nullptr ? "NULL != szKey"
                                            : nullptr;
    if (failed != nullptr) {
        STEP_LOG("Invaild Argument (%s)=[%d]\n", failed, 0);
        // The return value is 0 here too, so only the error code tells the caller of a null
        // argument.
        YLIBCErrorSetCode(YLIB_ERR_BAD_PARAM);
        return 0;
    }
    // A file that is not there holds no password to convert.
    if (!YLIBCFileExist(szFile)) return 0;
    SecKeyHash hash;
    if (hash.p == nullptr) {
        STEP_LOG("out of memory");
        return -1;
    }
    const int got = YLIBCFileGetSection(szFile, szSec, &hash.p);
    if (got <= 0) {
        // Finding nothing in the section is no failure, so no error code is left behind for the
        // caller.
        if (got == 0) YLIBCErrorSetCode(0);
        return got < 0 ? -1 : 0;
    }
    const char *stored = YLIBCSzHashGetValue(hash.p, szKey);
    if (stored == nullptr || stored[0] == '\0' || SecKeyAlreadyConverted(stored)) return 0;

    const size_t len = strlen(stored);
    std::string plain(len + 1, '\0');
    size_t cbPlain = plain.size();
    if (ZELKBufCrypt(stored, len, plain.data(), &cbPlain) != 0) {
        STEP_LOG("decrypt old field in [%s][%s][%s] failed[0x%04X %s:%d]", szFile, szSec, szKey,
                 SECKEY_ERR_ARGS);
        return -1;
    }
    // Room for the Base64 of the text with its terminator, in whole groups of three bytes, plus a
    // closing zero: len 10 gives 13 / 3 * 4 + 1 = 17.
    std::string encrypted((len + 1 + 2) / 3 * 4 + 1, '\0');
    const bool ok = YLIBCryptSzEncrypt(plain.c_str(), encrypted.data(), encrypted.size()) != nullptr;
    // Wiped before the result is tested, so the failure path drops the plain text too.
    ylib::WipeString(plain);
    if (!ok) {
        STEP_LOG("encrypt new value in [%s][%s][%s] failed, [0x%04X %s:%d]", szFile, szSec, szKey,
                 SECKEY_ERR_ARGS);
        return -1;
    }
    int result = 0;
    if (YLIBCSzHashSetValue(&hash.p, szKey, encrypted.c_str()) < 0) {
        STEP_LOG("set key for [%s][%s][%s] failed! [0x%04X %s:%d]", szFile, szSec, szKey, SECKEY_ERR_ARGS);
        result = -1;
    } else if (YLIBCFileSetSection(szFile, szSec, nullptr, hash.p, nullptr) < 0) {
        STEP_LOG("save conf [%s][%s][%s] failed! [0x%04X %s:%d]", szFile, szSec, szKey, SECKEY_ERR_ARGS);
        result = -1;
    }
    ylib::WipeString(encrypted);
    return result;
}
