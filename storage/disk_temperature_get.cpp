/*
 * Reads one disk's temperature, through the SAS command call or, for other interfaces, from the
 * SMART attribute table. Both branches leave a number in the same variable, which one last step
 * bounds. A disk for which ZELKDiskIsRunning gives 0 is turned away before either branch starts.
 */
#include "zelk_disk.h"

#include <fcntl.h>

#include "core/internal/fd.h"
#include "core/internal/log.h"
#include "zelk_smart.h"

namespace {

constexpr int kTemperatureMax = 200; // a reading above it is no temperature

// The result points into values, so it is good only while that table lives.
const ZELK_SMART_ATTRIBUTE *FirstAttribute(const ZELK_SMART_DATA &values, int id)
{
    for (const ZELK_SMART_ATTRIBUTE &attr : values.attributes)
        if (attr.id == id)
            return &attr;
    return nullptr;
}

int SasTemperature(const char *szDevPath)
{
    ylib::UniqueFd fd(::open(szDevPath, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.Valid()) {
        YLOG_ERR("open %s failed.", szDevPath);
        return -1;
    }
    char page[ZELK_SMART_BLOCK_SIZE] = {};
    if (sas_command_interface(fd.Get(), ZELK_SAS_CMD_TEMPERATURE_PAGE, page) != 0) {
        YLOG_ERR("sas_command_interface get temp failed.");
        return -1;
    }
    // The cast keeps a byte of 0x80 or more from turning negative where char is signed; the caller
    // would take that for a failure.
    return static_cast<unsigned char>(page[9]);
}

} // namespace

extern "C" int ZELKDiskTemperatureGet(const char *szDevPath)
{
    if (!szDevPath || ZELKDiskIsRunning(szDevPath) == 0)
        return -1;
    long long reading;
    if (ZELKDiskInterfaceTypeGet() == ZELK_DISK_IFACE_SAS) {
        reading = SasTemperature(szDevPath);
        if (reading < 0)
            return -1;
    } else {
        ZELK_SMART_DATA values;
        if (SmartDataRead(szDevPath, &values, nullptr) != 0) {
            YLOG_ERR("read value %s fail", szDevPath);
            return -1;
        }
        const ZELK_SMART_ATTRIBUTE *attr = FirstAttribute(values, 194);
        // Attribute 194 wins when both are present.
        if (attr == nullptr)
            attr = FirstAttribute(values, 190);
        if (attr == nullptr)
            return -1;
        char text[ZELK_SMART_RAW_TEXT_SIZE];
        reading = SmartAttribRawValueParse(text, attr);
    }
    // 200 is still passed on, while 201 becomes 0 and not the -1 of a failed read.
    return reading > kTemperatureMax ? 0 : static_cast<int>(reading);
}
