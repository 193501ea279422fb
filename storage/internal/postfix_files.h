// Where the GUIDs and postfix numbers of the external disks of one port
// type are kept.
#pragma once

namespace ylib::port {

struct PostfixFiles {
    const char *guidTable;  // disk name = GUID, written by the hot-plug scripts
    const char *postfixMap; // postfix number = GUID
};

// The files of ZELK_PORT_ESATA or ZELK_PORT_USB; false (logged with
// "DISK_PORT_TYPE unsupported") for any other port type.
bool PostfixFilesOf(int portType, PostfixFiles *files);

} // namespace ylib::port
