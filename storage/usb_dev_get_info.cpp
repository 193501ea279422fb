#include "zelk_usb.h"

#include <array>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "core/internal/fd.h"
#include "core/internal/log.h"
#include "storage/internal/disk_io.h"
#include "storage/internal/tool_run.h"
#include "storage/internal/usb_text.h"

namespace ylib::usb {

// What the device list tells of one device, gathered line by line.
struct UsbListedDevice {
    bool listed = false; // its T: line was read
    int bus = 0;
    int level = 0;
    int port = 0;
    int dev = 0;
    int speed = 0;
    int vendorId = 0;
    int productId = 0;
    int ifCount = 0;
    int devClass = 0;
    int subClass = 0;
    std::string driver;
    std::string manufacturer;
    std::string product;
    std::string serial;
};

// The devices a lookup may find, in list order: each device as it stood at
// an interface line, then the device the list's last lines left.
struct ListedDevices {
    std::vector<UsbListedDevice> candidates;
};

} // namespace ylib::usb

namespace {

using ylib::usb::ListedDevices;
using ylib::usb::UsbListedDevice;

std::vector<std::string_view> UsbLineTokens(std::string_view line, std::string_view delims)
{
    // A table of the delimiters: the list is read once per disk of a
    // listing, and a search of the delimiter text per character was a tenth
    // of the whole listing.
    std::array<bool, 256> isDelim {};
    for (const char c : delims)
        isDelim[static_cast<unsigned char>(c)] = true;
    const auto delim = [&](char c) { return isDelim[static_cast<unsigned char>(c)]; };
    std::vector<std::string_view> tokens;
    // The list's lines hold up to about twenty fields: one block for them.
    tokens.reserve(24);
    std::size_t pos = 0;
    while (pos < line.size()) {
        while (pos < line.size() && delim(line[pos]))
            ++pos;
        if (pos == line.size())
            break;
        const std::size_t start = pos;
        while (pos < line.size() && !delim(line[pos]))
            ++pos;
        tokens.push_back(line.substr(start, pos - start));
    }
    return tokens;
}

// The token after the first token equal to name; empty when there is none.
std::string_view UsbFieldValue(const std::vector<std::string_view> &tokens, std::string_view name)
{
    for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
        if (tokens[i] == name)
            return tokens[i + 1];
    }
    return {};
}

int UsbNumber(std::string_view text, int base)
{
    const std::string digits(text);
    const long value = std::strtol(digits.c_str(), nullptr, base);
    return value < 0 || value > 0x7fffffff ? 0 : static_cast<int>(value);
}

// The field value of a "key=value" descriptor line part: the text from
// offset on, trimmed, split on newline and "=".
bool UsbPairOf(std::string_view line, std::size_t offset, std::string_view *key,
               std::string_view *value)
{
    if (line.size() <= offset)
        return false;
    const std::vector<std::string_view> parts =
        UsbLineTokens(ylib::tool::TrimBlanks(line.substr(offset)), "\n=");
    if (parts.size() < 2)
        return false;
    *key = parts[0];
    *value = parts[1];
    return true;
}

constexpr std::size_t kUsbTextMax = ZELK_USB_TEXT_SIZE - 1;

std::string UsbBoundedText(std::string_view text)
{
    return std::string(text.substr(0, kUsbTextMax));
}

// Reads one line of the list into dev; at an interface line of a listed
// device, the device as it stands is a candidate.
void UsbTakeLine(const std::string &line, UsbListedDevice &dev, ListedDevices &found)
{
    const std::string_view text(line);
    const char kind = text.empty() ? '\0' : text[0];
    if (kind == 'T' || kind == 'P' || kind == 'I') {
        const std::vector<std::string_view> tokens = UsbLineTokens(text, " \t\n()=");
        if (tokens.empty()) {
            YLOG_ERR("fail to parse the line. [%s]", line.c_str());
            return;
        }
        if (kind == 'T') {
            // A new device: nothing of the one before it may stay.
            dev = UsbListedDevice{};
            dev.listed = true;
            dev.bus = UsbNumber(UsbFieldValue(tokens, "Bus"), 10);
            dev.level = UsbNumber(UsbFieldValue(tokens, "Lev"), 10);
            dev.port = UsbNumber(UsbFieldValue(tokens, "Port"), 10);
            dev.dev = UsbNumber(UsbFieldValue(tokens, "Dev#"), 10);
            dev.speed = UsbNumber(UsbFieldValue(tokens, "Spd"), 10);
        } else if (kind == 'P') {
            dev.vendorId = UsbNumber(UsbFieldValue(tokens, "Vendor"), 16);
            dev.productId = UsbNumber(UsbFieldValue(tokens, "ProdID"), 16);
        } else {
            dev.devClass = UsbNumber(UsbFieldValue(tokens, "Cls").substr(0, 2), 16);
            dev.subClass = UsbNumber(UsbFieldValue(tokens, "Sub"), 16);
            dev.driver = UsbBoundedText(UsbFieldValue(tokens, "Driver"));
            if (dev.listed)
                found.candidates.push_back(dev);
            dev = UsbListedDevice{};
        }
        return;
    }
    std::string_view key;
    std::string_view value;
    if (kind == 'C' && UsbPairOf(text, 3, &key, &value)) {
        if (key == "#Ifs")
            dev.ifCount = UsbNumber(value, 10);
    } else if (kind == 'S' && UsbPairOf(text, 2, &key, &value)) {
        if (key == "Product")
            dev.product = UsbBoundedText(value);
        else if (key == "Manufacturer")
            dev.manufacturer = UsbBoundedText(value);
        else if (key == "SerialNumber")
            dev.serial = UsbBoundedText(value);
    }
}

// The getline buffer, released on every way out.
struct UsbLineBuffer {
    char *raw = nullptr;
    std::size_t cap = 0;
    UsbLineBuffer() = default;
    UsbLineBuffer(const UsbLineBuffer &) = delete;
    UsbLineBuffer &operator=(const UsbLineBuffer &) = delete;
    ~UsbLineBuffer() { std::free(raw); }
};

// The kernel's device list, read once while a disk read cache is in charge
// (each USB disk of a listing is looked up in it); NULL when it cannot be
// opened. Throws bad_alloc.
std::shared_ptr<const ListedDevices> UsbListedDevicesRead()
{
    ylib::disk::DiskReadCache *cache = ylib::disk::DiskReadCache::Current();
    if (cache != nullptr && cache->usbDevices)
        return cache->usbDevices;
    ylib::UniqueFile list(std::fopen(ZELK_USB_DEVICE_LIST, "re"));
    if (!list.Get())
        return nullptr;
    auto found = std::make_shared<ListedDevices>();
    UsbListedDevice dev;
    UsbLineBuffer buffer;
    std::string line;
    while (getline(&buffer.raw, &buffer.cap, list.Get()) >= 0) {
        line.assign(buffer.raw);
        UsbTakeLine(line, dev, *found);
    }
    if (dev.listed)
        found->candidates.push_back(dev);
    if (cache != nullptr)
        cache->usbDevices = found;
    return found;
}

int UsbTypeOfName(const char *name)
{
    if (!std::strncmp(name, "sd", 2) || !std::strncmp(name, "usb", 3))
        return ZELK_USB_TYPE_DISK;
    if (!std::strncmp(name, "lp", 2))
        return ZELK_USB_TYPE_PRINTER;
    if (!std::strncmp(name, "ip", 2))
        return ZELK_USB_TYPE_NET_PRINTER;
    return ZELK_USB_TYPE_OTHER;
}

} // namespace

extern "C" int ZELKUSBDevGetInfo(const char *szName, USB_DEV_INFO *pInfo)
{
    if (!szName || !pInfo) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    {
        // An empty card-reader slot is no device to describe; any other
        // outcome of the open leaves the answer to the device list.
        const std::string path = std::string("/dev/") + szName;
        if (!ylib::disk::DeviceOpens(path.c_str()) && errno == ENOMEDIUM)
            return -1;
    }
    int wantBus = 0;
    int wantDev = 0;
    if (ZELKUSBIGetNumByName(szName, &wantBus, &wantDev) != 0) {
        syslog(LOG_ERR, "%s: get devnum & busnum for [%s]", "ZELKUSBDevGetInfo", szName);
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    std::shared_ptr<const ListedDevices> listed;
    try {
        listed = UsbListedDevicesRead();
    } catch (const std::bad_alloc &) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return -1;
    }
    if (!listed) {
        YLIB_SET_ERR(YLIB_ERR_OPEN);
        return -1;
    }
    // Numbers 0 match no device the list has not named.
    const UsbListedDevice *match = nullptr;
    for (const UsbListedDevice &candidate : listed->candidates) {
        if (candidate.bus == wantBus && candidate.dev == wantDev) {
            match = &candidate;
            break;
        }
    }
    if (match == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const UsbListedDevice &dev = *match;

    pInfo->type = UsbTypeOfName(szName);
    pInfo->busNum = dev.bus;
    pInfo->level = dev.level;
    pInfo->devNum = dev.dev;
    pInfo->speed = dev.speed;
    pInfo->devClass = dev.devClass;
    pInfo->subClass = dev.subClass;
    pInfo->port = dev.port;
    pInfo->vendorId = dev.vendorId;
    pInfo->productId = dev.productId;
    pInfo->ifCount = dev.ifCount;
    ylib::usb::CopyBounded(pInfo->szDriver, sizeof pInfo->szDriver, dev.driver);
    ylib::usb::CopyBounded(pInfo->szManufacturer, sizeof pInfo->szManufacturer,
                           dev.manufacturer);
    ylib::usb::CopyBounded(pInfo->szProduct, sizeof pInfo->szProduct, dev.product);
    ylib::usb::CopyBounded(pInfo->szSerial, sizeof pInfo->szSerial, dev.serial);

    // The ID list's names win where it knows them; a name it lacks keeps
    // the device's own string.
    char szVendorName[ZELK_USB_TEXT_SIZE] = {};
    char szProductName[ZELK_USB_TEXT_SIZE] = {};
    ZELKUSBDevLookup(static_cast<unsigned long>(dev.vendorId), szVendorName, sizeof szVendorName,
                     static_cast<unsigned long>(dev.productId), szProductName,
                     sizeof szProductName);
    if (szVendorName[0])
        ylib::usb::CopyBounded(pInfo->szManufacturer, sizeof pInfo->szManufacturer, szVendorName);
    if (szProductName[0])
        ylib::usb::CopyBounded(pInfo->szProduct, sizeof pInfo->szProduct, szProductName);

    pInfo->szId[0] = '\0';
    if (dev.vendorId != 0 && dev.productId != 0 && !dev.serial.empty()) {
        char ids[40];
        std::snprintf(ids, sizeof ids, "%04lx:%04lx:", static_cast<unsigned long>(dev.vendorId),
                      static_cast<unsigned long>(dev.productId));
        ylib::usb::CopyBounded(pInfo->szId, sizeof pInfo->szId, std::string(ids) + pInfo->szSerial);
    }
    return 0;
}
