// The rows of the file-service control: one handler per service, walked in
// a fixed order under the "srvmgr" lock, and the helpers they share.
#pragma once

#include <cstdint>
#include <span>

namespace ylib::netsvc {

// One row of the walk: it runs when its mask bit is set (and, for the rows
// that the surveillance group takes over, only while the group bit is
// clear); it answers the "done" bits of what it acted on.
struct ServiceRow {
    uint32_t bit;
    bool yieldsToGroup;
    uint32_t (*act)(int action);
};

// The 26 rows in the order they are handled.
std::span<const ServiceRow> ServiceRows();

// Kills every process named exactly szName with SIGKILL and lists again
// until none is left, at most 10 passes 100 ms apart. 0; -1 when the
// process table cannot be read or processes are still there after them.
int KillByName(const char *szName);

// Whether "runftpd" of "/etc/zelkinfo.conf" is "yes" (ignoring case), read
// under the zelkinfo lock taken shared without blocking (10 s); false when
// the key is absent, unreadable or the lock is busy.
bool FtpSwitchOn();

} // namespace ylib::netsvc
