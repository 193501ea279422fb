/*
 * Looks up a key's value in a file and copies it out. The result is the value's size with its
 * terminator, 0 for an absent key and -1 for a failure, so an empty value (1) differs from a
 * missing one.
 */
#include <cstring>
#include <string>

#include "core/internal/key_value_read.h"
#include "core/internal/conf_result.h"
#include "core/internal/log.h"
#include "ylib_file.h"

extern "C" int YLIBCFileGetKeyValue(const char *szFile, const char *szKey, char *szValue,
                                    int cbValue, int flags)
{
    // A null buffer is allowed only with size 0, which asks for the needed size alone.
    if (szFile == nullptr || szKey == nullptr || flags < 0 || (szValue == nullptr && cbValue != 0)) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    ylib::UniqueFile fp;
    if (!ylib::conf::OpenForReading(szFile, fp))
        return -1;
    std::string value;
    const ylib::conf::KeyRead got = ylib::conf::FindKeyValue(fp.Get(), szKey, flags, value);
    if (got == ylib::conf::KeyRead::kReadFailed) {
        // Not "absent": the file could not be read to its end.
        YLIB_SET_ERR(YLIB_ERR_READ);
        return -1;
    }
    fp.Reset();
    if (got == ylib::conf::KeyRead::kAbsent) {
        YLIB_SET_ERR(YLIB_ERR_NOT_FOUND);
        return 0;
    }
    const long result = static_cast<long>(value.size()) + 1;
    if (szValue != nullptr) {
        // The value "yes" needs 4 bytes; a smaller buffer is left untouched, never filled with a
        // cut value.
        if (result > cbValue) {
            YLIB_SET_ERR(YLIB_ERR_BUFFER_SMALL);
            return -1;
        }
        std::memcpy(szValue, value.c_str(), value.size() + 1);
    }
    return static_cast<int>(result);
}
