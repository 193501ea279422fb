/*
 * Scans a text list of USB ids from the top for the vendor's line, then for the product among the
 * tab-indented lines right below it. Each name is copied to the caller's buffer as soon as its
 * line is found, so one pass serves both. The search heads are built once by UsbIdHex, and an id
 * with no usable head matches no line.
 */
#include "zelk_usb.h"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <string>
#include <strings.h>

#include "core/internal/log.h"
#include "storage/internal/disk_io.h"
#include "storage/internal/tool_run.h"
#include "storage/internal/usb_text.h"

namespace {

// "%04lx" of id; empty when the id has more than four digits, as no line of
// the list can name it then.
std::string UsbIdHex(unsigned long id)
{
    // Sixteen hex digits of a 64-bit id and the NUL fit here.
    char hex[24];
    std::snprintf(hex, sizeof hex, "%04lx", id);
    const std::string text(hex);
    // 0x46d gives "046d"; 0x12345 gives five digits and so the empty string.
    return text.size() == 4 ? text : std::string();
}

bool UsbIdLineStarts(const std::string &line, const std::string &head)
{
    // An empty head would match whatever line comes first, so it is refused. Case is ignored, so
    // the list may write its hex digits either way.
    return !head.empty() && line.size() >= head.size() &&
           strncasecmp(line.c_str(), head.c_str(), head.size()) == 0;
}

} // namespace

extern "C" int ZELKUSBDevLookup(unsigned long ulVendorId, char *szVendor, int cbVendor,
                                unsigned long ulProductId, char *szProduct, int cbProduct)
{
    if (!szVendor || cbVendor <= 0 || !szProduct || cbProduct <= 0) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    if (ulVendorId == ZELK_USB_VENDOR_ROOT_HUB)
        return 0;
    // A listing looks up each of its disks, and most boards have no list.
    if (ylib::disk::KnownMissingFile(ZELK_USB_ID_LIST)) {
        YLIB_SET_ERR(YLIB_ERR_OPEN);
        return -1;
    }
    std::ifstream list(ZELK_USB_ID_LIST);
    if (!list) {
        // Only a file that does not exist is remembered as missing; after any other failure the
        // next call tries to open it again.
        if (errno == ENOENT)
            ylib::disk::NoteMissingFile(ZELK_USB_ID_LIST);
        YLIB_SET_ERR(YLIB_ERR_OPEN);
        return -1;
    }
    const std::string vendorHead = UsbIdHex(ulVendorId);
    const std::string productId = UsbIdHex(ulProductId);
    // A bare tab would match the first product line, so an id without a four-digit form leaves the
    // whole head empty.
    const std::string productHead = productId.empty() ? std::string() : "\t" + productId;
    std::string line;
    bool vendorFound = false;
    while (std::getline(list, line)) {
        if (!vendorFound) {
            if (!UsbIdLineStarts(line, vendorHead))
                continue;
            // The match proves that four digits are there to skip: "1234  Some Name" leaves "Some
            // Name" once trimmed.
            ylib::usb::CopyBounded(szVendor, static_cast<std::size_t>(cbVendor),
                                   ylib::tool::TrimBlanks(std::string_view(line).substr(4)));
            vendorFound = true;
            continue;
        }
        if (line.empty() || line[0] != '\t')
            return 0; // the vendor's product lines ended: vendor name only
        // A line with two tabs cannot match, since the head has a digit right after its one tab.
        // The 5 below skips the tab and the four digits.
        if (UsbIdLineStarts(line, productHead)) {
            ylib::usb::CopyBounded(szProduct, static_cast<std::size_t>(cbProduct),
                                   ylib::tool::TrimBlanks(std::string_view(line).substr(5)));
            return 0;
        }
    }
    return -1;
}
