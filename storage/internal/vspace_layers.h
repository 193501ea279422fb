// The slot operations of the three rows of the built-in layer table and
// what they stand on: the flash-cache library (opened per operation), the
// high-availability library (opened once and kept) and the snapshot origin.
#pragma once

#include <cstdint>

#include "zelk_vspace.h"

namespace ylib::vspace {

int FlashCache_Create(const VSPACE_CREATE_ARG *arg, char *out);
int FlashCache_Delete(const VSPACE_DELETE_ARG *arg);
int FlashCache_Load(const VSPACE_CREATE_ARG *arg, char *out);
int FlashCache_UnLoad(const VSPACE_DELETE_ARG *arg);
int FlashCache_Change(const VSPACE_CHANGE_ARG *arg);
int FlashCache_Status(const VSPACE_STATUS_ARG *arg, int *answer);
int FlashCache_Init(int value);
int FlashCache_CanApply(const VSPACE_CAN_APPLY_ARG *arg);
int FlashCache_IsSupported();
int FlashCache_ConfSearch(const VSPACE_CONF_SEARCH_ARG *arg, void **config);
void *FlashCache_ConfigGet();
void FlashCache_ConfigFree(void *list);

// The cache limit in KiB for an SSD and a device (0 on failure).
std::uint64_t FlashCacheMaxSizeGet(const char *ssdPath, const char *devicePath);

int HA_Create(const VSPACE_CREATE_ARG *arg, char *out);
int HA_Delete(const VSPACE_DELETE_ARG *arg);
int HA_Load(const VSPACE_CREATE_ARG *arg, char *out);
int HA_UnLoad(const VSPACE_DELETE_ARG *arg);
int HA_Status(const VSPACE_STATUS_ARG *arg, int *answer);
int HA_Init(int value);
int HA_CanApply(const VSPACE_CAN_APPLY_ARG *arg);
int HA_IsSupported();
int HA_ConfSearch(const VSPACE_CONF_SEARCH_ARG *arg, void **config);
void *HA_ConfigGet();
void HA_ConfigFree(void *list);

// The high-availability library: 1 running, 0 not.
int ZELKHAIsRunning();
// 0 open and initialised; -2 not running; -1.
int ZELKHADlInit();
int ZELKHADlGetFP(const char *symbol, void **function);
int ZELKHADrbdCheckDl(const char *spacePath, char *out, int size);
int ZELKHASpaceCreateDl(const char *spacePath, const char *device);
int ZELKHASpaceDeleteDl(const char *spacePath);
void HADlRelease();

int SnapshotOrg_Create(const VSPACE_CREATE_ARG *arg, char *out);
int SnapshotOrg_Delete(const VSPACE_DELETE_ARG *arg);
int SnapshotOrg_Resize(const VSPACE_RESIZE_ARG *arg);
int SnapshotOrg_Status(const VSPACE_STATUS_ARG *arg, int *answer);
int SnapshotOrg_Init(int value);
int SnapshotOrg_CanApply(const VSPACE_CAN_APPLY_ARG *arg);
int SnapshotOrg_IsSupported();
int SnapshotOrg_ConfSearch(const VSPACE_CONF_SEARCH_ARG *arg, void **config);
void *SnapshotOrg_ConfigGet();
void SnapshotOrg_ConfigFree(void *list);

} // namespace ylib::vspace
