/*
 * Lists the device names of the kinds asked for, as found in a device table, in one buffer of the
 * caller's. A walk over the table passes each name through a filter, which also tries to open
 * disks, and packs the accepted names together with an array of pointers to them. Without a buffer
 * the same walk only adds up the bytes, so a caller can ask for the size first and call again.
 */
#include "zelk_external_disk.h"

#include <climits>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>

#include "core/internal/log.h"
#include "storage/internal/disk_io.h"
#include "storage/internal/disk_port.h"
#include "zelk_usb.h"

namespace {

// The flag bits that select a kind; a call with none of them is refused.
constexpr int kUsbEnumKinds = ZELK_USB_ENUM_DISK | ZELK_USB_ENUM_PRINTER |
                              ZELK_USB_ENUM_NET_PRINTER | ZELK_USB_ENUM_SATA;

bool UsbEnumBegins(std::string_view name, std::string_view prefix)
{
    // substr stops at the end of the name, so a name shorter than the prefix is simply unequal.
    return name.substr(0, prefix.size()) == prefix;
}

// A disk that was unplugged after the table was written no longer opens.
bool UsbEnumDiskOpens(std::string_view name)
{
    return ylib::disk::DeviceOpens(("/dev/" + std::string(name)).c_str());
}

bool UsbEnumTakes(std::string_view name, int flags)
{
    const bool disk = UsbEnumBegins(name, "sd") || UsbEnumBegins(name, "usb");
    if (UsbEnumBegins(name, "ip") && (flags & ZELK_USB_ENUM_NET_PRINTER) == 0)
        return false;
    // The SATA flag takes "sd" names only; "usb" names need the disk flag.
    if ((disk && (flags & ZELK_USB_ENUM_DISK)) ||
        (UsbEnumBegins(name, "sd") && (flags & ZELK_USB_ENUM_SATA))) {
        return UsbEnumDiskOpens(name);
    }
    return (UsbEnumBegins(name, "lp") && (flags & ZELK_USB_ENUM_PRINTER)) ||
           (UsbEnumBegins(name, "ip") && (flags & ZELK_USB_ENUM_NET_PRINTER));
}

} // namespace

extern "C" int ZELKUSBDevEnum(int flags, char **rgszNames, int cbBuf, int *pcbNeeded)
{
    // A missing buffer is accepted only with size 0, which makes the call a size query.
    if (!pcbNeeded || (flags & kUsbEnumKinds) == 0 || cbBuf < 0 || (!rgszNames && cbBuf > 0)) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    *pcbNeeded = 0;
    // One table is read per call: the SATA flag replaces the USB table and does not add to it.
    const char *table = (flags & ZELK_USB_ENUM_SATA) ? ZELK_SATA_TABLE : ZELK_USB_TABLE;
    // Pointers fill the buffer from its start, the names from its end.
    char *top = rgszNames ? reinterpret_cast<char *>(rgszNames) + cbBuf : nullptr;
    std::size_t needed = 0;
    int count = 0;
    bool overflow = false;
    using ylib::port::TableWalk;
    const TableWalk walk = ylib::port::TableNamesWalk(table, [&](std::string_view name) {
        if (name.size() <= 1 || !UsbEnumTakes(name, flags))
            return true;
        // Each name costs its pointer slot and its terminating NUL.
        needed += name.size() + sizeof(char *) + 1;
        // With 8-byte pointers "sda" costs 3 + 8 + 1 = 12 bytes, so two such names need 24, and a
        // 20-byte buffer overflows at the second.
        if (needed > static_cast<std::size_t>(INT_MAX) ||
            (rgszNames && needed > static_cast<std::size_t>(cbBuf))) {
            overflow = true;
            return false;
        }
        *pcbNeeded = static_cast<int>(needed);
        if (rgszNames) {
            // In a 24-byte buffer "sda" and "sdb" go to offsets 20 and 16, right behind the two
            // pointers in bytes 0 to 15. As needed counts both parts, they cannot overlap.
            top -= name.size() + 1;
            std::memcpy(top, name.data(), name.size());
            top[name.size()] = '\0';
            rgszNames[count] = top;
        }
        ++count;
        return true;
    });
    if (overflow) {
        YLIB_SET_ERR(YLIB_ERR_BUFFER_SMALL);
        YLOG_ERR("not enough memory");
        return -1;
    }
    if (walk == TableWalk::kReadError) {
        YLIB_SET_ERR(YLIB_ERR_READ);
        return -1;
    }
    return count;
}
