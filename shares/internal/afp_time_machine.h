// What following a share rename and a share delete share.
#pragma once

namespace ylib::afp {

// Size of the buffer that holds "time_machine_share".
inline constexpr int kTimeMachineShareBuffer = 492;

// The current Time Machine share into szBuf (kTimeMachineShareBuffer
// bytes): 1 set, 0 none, -1 (logged).
int CurrentTimeMachineShare(char *szBuf);

// Whether a share name names the Time Machine share (UTF-8, ignoring case).
bool IsTimeMachineShare(const char *szName, const char *szCurrent);

// Restarts the zero-configuration daemon, which announces the share. 0; -1
// (logged).
int AnnounceTimeMachineShare();

} // namespace ylib::afp
