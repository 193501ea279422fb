/* The ATA SMART feature set and the identify commands of a disk drive,
 * reached through one of four command interfaces: plain ATA commands, ATA
 * commands wrapped in SCSI ATA pass-through (SAT), the vendor command of the
 * system-on-chip SATA driver, and SAS (a stub here that always fails). */
#ifndef ZELK_SMART_H
#define ZELK_SMART_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Command numbers of the command interfaces. */
enum {
    ZELK_SMART_CMD_ENABLE = 0,
    ZELK_SMART_CMD_READ_VALUES = 1,
    ZELK_SMART_CMD_READ_THRESHOLDS = 2,
    ZELK_SMART_CMD_READ_SELFTEST_LOG = 3,
    ZELK_SMART_CMD_CHECK_POWER_MODE = 4,
    ZELK_SMART_CMD_SET_STANDBY_TIMER = 5,
    ZELK_SMART_CMD_STANDBY_NOW = 6,
    ZELK_SMART_CMD_IDENTIFY = 7,
    ZELK_SMART_CMD_IDENTIFY_PACKET = 8,
    ZELK_SMART_CMD_PROBE = 9,
    /* The SAS interface's own. */
    ZELK_SAS_CMD_INQUIRY = 10,
    ZELK_SAS_CMD_SERIAL_PAGE = 11,
    ZELK_SAS_CMD_TEMPERATURE_PAGE = 15,
    ZELK_SAS_CMD_MODE_SELECT = 18,
    ZELK_SAS_CMD_MODE_SENSE_CURRENT = 19,
    ZELK_SAS_CMD_MODE_SENSE_CHANGEABLE = 20
};

#define ZELK_SMART_BLOCK_SIZE 512
#define ZELK_SMART_ATTRIBUTES 30
#define ZELK_SMART_FIRMWARE_MIN 9 /* 8 characters and the terminator */
#define ZELK_SMART_SERIAL_MIN 21  /* 20 characters and the terminator */
/* Room a raw-value text needs ("%lld" of any 64-bit value). */
#define ZELK_SMART_RAW_TEXT_SIZE 24

/* One attribute entry (12 bytes). */
#pragma pack(push, 1)
typedef struct _ZELK_SMART_ATTRIBUTE {
    uint8_t id;
    uint16_t flags; /* host order after a values read */
    uint8_t current;
    uint8_t worst;
    uint8_t raw[6]; /* least significant first */
    uint8_t reserved;
} ZELK_SMART_ATTRIBUTE;

/* The 512-byte SMART values (and, in the same layout, thresholds). */
typedef struct _ZELK_SMART_DATA {
    uint16_t revision; /* host order after a values read */
    ZELK_SMART_ATTRIBUTE attributes[ZELK_SMART_ATTRIBUTES];
    uint8_t offline_status;
    uint8_t selftest_status;
    uint16_t offline_time; /* byte 364, host order after a values read */
    uint8_t vendor_366;
    uint8_t offline_capability;
    uint16_t capability; /* byte 368, host order after a values read */
    uint8_t rest[141];
    uint8_t checksum; /* byte 511 */
} ZELK_SMART_DATA;
#pragma pack(pop)

/* A command interface: (open descriptor, command number, data) -> 0; -1.
 * Data commands fill 512 bytes; check power mode stores one byte. */
typedef int (*ZELK_SMART_INTERFACE)(int fd, int command, char *data);

ZELK_SMART_INTERFACE SmartCommandInterfaceGet(const char *szDevPath);
int ata_command_interface(int fd, int command, char *data);
int sat_command_interface(int fd, int command, char *data);
int marvell_command_interface(int fd, int command, char *data);
int sas_command_interface(int fd, int command, char *data);

int SmartEnable(const char *szDevPath, int fd);
int ScsiSmartEnable(int fd, ZELK_SMART_INTERFACE iface);
/* Values (one enable and one retry when the first read fails) and, when
 * pThresholds is given, thresholds whose 512 bytes must sum to 0. 0; -1. */
int SmartDataRead(const char *szDevPath, ZELK_SMART_DATA *pValues, ZELK_SMART_DATA *pThresholds);
/* Firmware revision (buffer of at least 9 bytes) and serial number (at
 * least 21) from the identify data. 0; -1. */
int SmartFirmAndSerialRead(const char *szDevPath, char *szFirmware, int cbFirmware,
                           char *szSerial, int cbSerial);
/* The buffers hold at least 9 and 21 bytes. */
int AtaSmartFirmAndSerialRead(ZELK_SMART_INTERFACE iface, int fd, char *szFirmware,
                              char *szSerial);
int SasSmartFirmAndSerialRead(ZELK_SMART_INTERFACE iface, int fd, char *szFirmware,
                              char *szSerial, int cbSerial);

/* The attribute's raw value, also written as text into szText (at least
 * ZELK_SMART_RAW_TEXT_SIZE bytes); -1 on bad input. */
long long SmartAttribRawValueParse(char *szText, const ZELK_SMART_ATTRIBUTE *pAttr);
long long SmartAttribRawValueParseByFormat(char *szText, const ZELK_SMART_ATTRIBUTE *pAttr,
                                           const char *szFormat);

#ifdef __cplusplus
}
#endif

#endif
