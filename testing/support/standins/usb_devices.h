// The kernel's USB device list as a test chooses it: a tmpfs over /proc/bus
// holding usb/devices while the object lives (this machine has no
// /proc/bus/usb at all).
#pragma once

#include <string_view>

namespace ylib_testing {

class UsbDeviceList {
public:
    explicit UsbDeviceList(std::string_view devices);
    ~UsbDeviceList();
    UsbDeviceList(const UsbDeviceList &) = delete;
    UsbDeviceList &operator=(const UsbDeviceList &) = delete;
};

} // namespace ylib_testing
