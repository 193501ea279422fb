/*
 * Reads a section of the SMS configuration into a hash and hands out its values, setting the error
 * state when a section is empty, a key is missing or a copy fails.
 */
#include "services/internal/sms_conf.h"

#include <string.h>

#include "core/internal/log.h"
#include "ylib_file.h"
#include "zelk_sms.h"

namespace ylib::sms {

bool OutOfMemory()
{
    YLOG_ERR("Out of memory!!");
    YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
    return false;
}

bool ReadSection(const char *section, PYLIBSZHASH *hash, const char *failText)
{
    const int count = YLIBCFileGetSection(ZELK_SMS_CONF, section, hash);
    if (count < 0) {
        YLOG_ERR("%s szFile=[%s], zelkerr=[0x%04X]", failText, ZELK_SMS_CONF,
                 YLIBCErrorGetCode());
        return false;
    }
    if (count == 0) {
        YLIB_SET_ERR(YLIB_ERR_SECTION);
        return false;
    }
    return true;
}

const char *Key(const YLIBSZHASH *hash, const char *name)
{
    const char *value = YLIBCSzHashGetValue(hash, name);
    if (value == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_NOT_FOUND);
        YLOG_ERR("Fail to get key [%s] from %s", name, ZELK_SMS_CONF);
    }
    return value;
}

bool Copy(const char *value, char *&field)
{
    // The old pointer is overwritten without being freed, so field must own nothing yet. value
    // must not be null, so a result of Key has to be checked first.
    field = ::strdup(value);
    if (field == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return false;
    }
    return true;
}

} // namespace ylib::sms
