// Where the GUIDs and postfix numbers of the external disks of one port
// type are kept.
#pragma once

#include <optional>
#include <string>

namespace ylib::port {

struct PostfixFiles {
    const char *guidTable;  // disk name = GUID, written by the hot-plug scripts
    const char *postfixMap; // postfix number = GUID
};

// The files of ZELK_PORT_ESATA or ZELK_PORT_USB; false (logged with
// "DISK_PORT_TYPE unsupported") for any other port type.
bool PostfixFilesOf(int portType, PostfixFiles *files);

// The whole text of a hot-plug table or postfix map, opened as the key
// reader opens a file (in /tmp only a file of ours); NULL when it cannot be
// read to its end. Inside a listing's DiskReadCache each file is read once
// for all its disks; without one the text is read into own.
const std::string *HotplugTableText(const char *szTable, std::optional<std::string> &own);

// The GUID the table gives the disk (its "name=GUID" line, as the key
// reader finds it); nothing when the table is not a file of ours that can
// be read, or names no GUID of at most 255 characters for the disk. Inside
// a listing's DiskReadCache the table is read once for all its disks.
std::optional<std::string> DiskGuidOf(const char *szGuidTable, const char *szName);

} // namespace ylib::port
