/*
 * Covers the whole of /proc/bus with a tmpfs and writes the given text there as usb/devices, since
 * procfs itself lets no usb folder be made; the destructor uncovers it again.
 */
#include "testing/support/standins/usb_devices.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/mount.h>

#include "testing/support/root/fixture.h"

namespace ylib_testing {

namespace {
const char kUsbProcBus[] = "/proc/bus";
}

UsbDeviceList::UsbDeviceList(std::string_view devices)
{
    if (mount("tmpfs", kUsbProcBus, "tmpfs", 0, "mode=0555") != 0)
        throw FixtureError(std::string("mount a tmpfs over /proc/bus: ") + std::strerror(errno));
    writeFile(std::string(kUsbProcBus) + "/usb/devices", devices, 0444);
}

UsbDeviceList::~UsbDeviceList() { umount2(kUsbProcBus, MNT_DETACH); }

} // namespace ylib_testing
