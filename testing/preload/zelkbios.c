/* The BIOS device "/dev/zelkbios": a regular file in the root whose two
 * requests this file answers from the control folder's bios folder:
 *   feature.<id>  the value the feature request reports for that id
 *   sharemap      the share-map word
 * Each request reads its file afresh, so a test can change a value between
 * two calls of one process (the share-map word that the library keeps once
 * it is non-zero). A value that is absent fails the request with EINVAL, as
 * a driver that does not know the feature would; the fault rules fail it on
 * a chosen try. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "include/zelk_power.h"
#include "devices_control.h"
#include "standin.h"

#define ZELK_STANDIN_BIOS_DIR ZELK_STANDIN_DIR "/bios"

static int bios_value(const char *name, long *value)
{
    char path[128], text[32] = "";
    snprintf(path, sizeof path, "%s/%s", ZELK_STANDIN_BIOS_DIR, name);
    if (standin_read_control(path, text, sizeof text) < 0)
        return -1;
    *value = strtol(text, NULL, 0);
    return 0;
}

static int bios_takes(unsigned long request)
{
    return request == ZELK_BIOS_FEATURE_REQUEST || request == ZELK_BIOS_SHAREMAP_REQUEST;
}

static int bios_claims(const struct standin_request *request)
{
    return strcmp(request->device, ZELK_BIOS_DEVICE) == 0;
}

static long bios_answer(const struct standin_request *request, char *detail, size_t size)
{
    long value = 0;
    if (request->request == ZELK_BIOS_FEATURE_REQUEST) {
        ZELKBIOSFEATURE *feature = (ZELKBIOSFEATURE *)request->args[0];
        char name[32];
        snprintf(name, sizeof name, "feature.%d", (int)feature->id);
        snprintf(detail, size, "feature id=%d", (int)feature->id);
        if (bios_value(name, &value) != 0) {
            errno = EINVAL;
            return -1;
        }
        feature->value = (int32_t)value;
        return 0;
    }
    snprintf(detail, size, "sharemap");
    if (bios_value("sharemap", &value) != 0) {
        errno = EINVAL;
        return -1;
    }
    *(int *)request->args[0] = (int)value;
    return 0;
}

static const struct standin_emulation zelkbios = {
    .name = "BIOS device", .call = STANDIN_IOCTL, .takes = bios_takes, .claims = bios_claims,
    .answer = bios_answer};
STANDIN_REGISTER(zelkbios)
