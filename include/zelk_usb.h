/* USB devices behind the USB disks and printers: their bus and device
 * numbers from the hot-plug table, their descriptors from the kernel's USB
 * device list and readable names from the system's USB ID list. Nothing is
 * written and nothing is kept between calls. */
#ifndef ZELK_USB_H
#define ZELK_USB_H

#ifdef __cplusplus
extern "C" {
#endif

/* The hot-plug table: device name = the device's USB file path, whose last
 * two "/"-separated fields are the bus and device numbers (decimal). */
#define ZELK_USB_TABLE "/tmp/usbtab"
/* The kernel's USB device list (T:, D:, P:, S:, C:, I:, E: lines). */
#define ZELK_USB_DEVICE_LIST "/proc/bus/usb/devices"
/* The USB ID list, in the layout of the Linux usb.ids: a vendor line starts
 * with four hexadecimal digits and the vendor's name, its product lines
 * follow, each a tab, four hexadecimal digits and the product's name. */
#define ZELK_USB_ID_LIST "/usr/zelk/etc.defaults/usb.map"

/* Vendor of the Linux root hubs: never looked up. */
#define ZELK_USB_VENDOR_ROOT_HUB 0x1D6B

/* Device kinds, by the name's beginning. */
#define ZELK_USB_TYPE_OTHER       1
#define ZELK_USB_TYPE_DISK        2 /* "sd" or "usb" */
#define ZELK_USB_TYPE_PRINTER     4 /* "lp" */
#define ZELK_USB_TYPE_NET_PRINTER 8 /* "ip" */

#define ZELK_USB_TEXT_SIZE 128

/* One USB device; the caller clears it before ZELKUSBDevGetInfo. */
typedef struct {
    int type;      /* ZELK_USB_TYPE_* */
    int busNum;    /* "Bus" of the T: line */
    int level;     /* "Lev" */
    int devNum;    /* "Dev#" */
    int speed;     /* "Spd", Mbit/s (1.5 shows as 1) */
    int devClass;  /* "Cls" of the first I: line */
    int subClass;  /* "Sub" of the first I: line */
    int port;      /* "Port" */
    int vendorId;  /* "Vendor" of the P: line */
    int productId; /* "ProdID" */
    int ifCount;   /* "#Ifs" of the C: line */
    char szDriver[ZELK_USB_TEXT_SIZE];       /* "Driver" of the first I: line */
    char szManufacturer[ZELK_USB_TEXT_SIZE]; /* the ID list's vendor name, else the device's own */
    char szProduct[ZELK_USB_TEXT_SIZE];      /* the ID list's product name, else the device's own */
    char szSerial[ZELK_USB_TEXT_SIZE];       /* "SerialNumber", empty when the device has none */
    char szId[ZELK_USB_TEXT_SIZE];           /* "vvvv:pppp:serial", empty unless all three are set */
} USB_DEV_INFO;

/* The bus and device numbers of a device name of the hot-plug table.
 * 0; -1 (0x0D00 bad arguments; a missing value or one without two "/" is
 * logged). */
int ZELKUSBIGetNumByName(const char *szName, int *pBusNum, int *pDevNum);

/* Describes the device of a name (sdc, lp0). 0; -1 without a code when the
 * device reports no medium (an empty card-reader slot); -1 with 0x0D00 (NULL
 * argument, no numbers in the hot-plug table, numbers not in the device
 * list), 0x0900 (device list unreadable), 0x0200. */
int ZELKUSBDevGetInfo(const char *szName, USB_DEV_INFO *pInfo);

/* Names of a vendor and product from the USB ID list, each cut to its
 * buffer's size - 1. 0 when the vendor is found (the product name too when
 * listed; root hubs answer 0 untouched); -1 with 0x0D00 bad arguments, 0x0900
 * list unreadable, and -1 when the vendor is not listed or the list ends
 * inside its product lines (the vendor name is then filled). */
int ZELKUSBDevLookup(unsigned long ulVendorId, char *szVendor, int cbVendor,
                     unsigned long ulProductId, char *szProduct, int cbProduct);

#ifdef __cplusplus
}
#endif

#endif
