/* The high-availability library of the appliance,
 * "/usr/zelk/zelkha/lib/libzelkha.so", loaded at run time by the HA layer:
 * the prototypes of the symbols looked up by name. */
#ifndef ZELK_HA_LIB_H
#define ZELK_HA_LIB_H

#ifdef __cplusplus
extern "C" {
#endif

#define ZELK_HA_LIB "/usr/zelk/zelkha/lib/libzelkha.so"
#define ZELK_HA_RUNNING_MARK "/tmp/.ha.running"
#define ZELK_HA_NOT_RUNNING_MARK "/tmp/.ha.not.running"

/* Called once after opening; -1 failure. */
int HAEnvPathInit(void);
/* The replicated device's path of the space into szOut. Below 0: failure. */
int ZELKDrbdNameGet(const char *szSpacePath, char *szOut, int cbOut);
int ZELKHASpaceCreate(const char *szSpacePath, const char *szDevice);
/* 0 success. */
int ZELKHASpaceDelete(const char *szSpacePath);

#ifdef __cplusplus
}
#endif

#endif
