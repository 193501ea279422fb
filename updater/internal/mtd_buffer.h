// The kernel's MTD driver buffer, reserved and released through system call
// 405 of the appliance's kernel.
#pragma once

namespace updt {

// 1 reserves, 0 releases. 0 done, or the kernel has no such call; -1 with the
// reboot message written for the user.
int CallMtdBuffer(long arg);

} // namespace updt
