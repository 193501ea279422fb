/*
 * Finds a disk's value in the USB table and splits its last two "/" fields into a bus and a device
 * number. The value is worked on from the end: each TakeLastUsbPathField call reads one field and
 * cuts it off, which lays the next one bare. The caller's two numbers are written together, after
 * both fields have parsed.
 */
#include "zelk_usb.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <syslog.h>

#include "core/internal/key_value_read.h"
#include "core/internal/log.h"
#include "storage/internal/postfix_files.h"
#include "ylib_file.h"

namespace {

// The decimal number after the last "/" of value, which is then cut at that
// "/"; false when there is no "/" or no digit follows it.
bool TakeLastUsbPathField(char *value, int *number)
{
    char *slash = std::strrchr(value, '/');
    if (!slash)
        return false;
    const char *digits = slash + 1;
    char *end = nullptr;
    // strtol reports overflow through errno and does not clear it on success, so an old value
    // would pass for a failure here.
    errno = 0;
    const long parsed = std::strtol(digits, &end, 10);
    // A long can be wider than int, so the upper bound keeps the cast below exact. Text after the
    // digits is accepted: "/4abc" gives 4.
    if (end == digits || errno != 0 || parsed < 0 || parsed > 0x7fffffff)
        return false;
    *number = static_cast<int>(parsed);
    *slash = '\0';
    return true;
}

} // namespace

extern "C" int ZELKUSBIGetNumByName(const char *szName, int *pBusNum, int *pDevNum)
{
    if (!szName || !*szName || !pBusNum || !pDevNum) {
        syslog(LOG_ERR, "%s(%d): parameter error", __func__, __LINE__);
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // A listing asks this of each of its disks: the table is read once.
    std::optional<std::string> own;
    const std::string *table = ylib::port::HotplugTableText(ZELK_USB_TABLE, own);
    std::string found;
    // A null table counts as a failed read: it is logged and answered with -1 like the other
    // failures.
    const ylib::conf::KeyRead got =
        table == nullptr ? ylib::conf::KeyRead::kReadFailed
                         : ylib::conf::FindKeyValueInText(*table, szName, 0, found);
    // The longest value that fits has 255 characters, with the NUL in the last byte.
    char szValue[256] = {};
    if (got == ylib::conf::KeyRead::kAbsent)
        YLIB_SET_ERR(YLIB_ERR_NOT_FOUND);
    else if (got == ylib::conf::KeyRead::kFound && found.size() >= sizeof szValue)
        YLIB_SET_ERR(YLIB_ERR_BUFFER_SMALL);
    if (got != ylib::conf::KeyRead::kFound || found.size() >= sizeof szValue) {
        syslog(LOG_ERR, "%s(%d): fail to get the value for key [%s]", __func__, __LINE__, szName);
        return -1;
    }
    std::memcpy(szValue, found.c_str(), found.size() + 1);
    // The parser cuts its input, so it gets a copy and the error log can still show the whole
    // value.
    char szCut[256];
    std::memcpy(szCut, szValue, sizeof szCut);
    int dev = 0;
    int bus = 0;
    // The order matters: with "x/001/004" the first call takes dev 4 and leaves "x/001", from
    // which the second takes bus 1.
    if (!TakeLastUsbPathField(szCut, &dev) || !TakeLastUsbPathField(szCut, &bus)) {
        syslog(LOG_ERR, "%s(%d): format error, szValue = [%s]", __func__, __LINE__, szValue);
        return -1;
    }
    *pBusNum = bus;
    *pDevNum = dev;
    return 0;
}
