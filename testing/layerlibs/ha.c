/* Stand-in of the high-availability library: replicated devices
 * "/dev/drbd<N>" of spaces, kept in <ha dir>/spaces as "space|device|N"
 * lines. Every call and every load is traced; "<symbol>.result" forces a
 * symbol's result. Built without HAEnvPathInit when STANDIN_LACKS_ENV_INIT
 * is defined. */
#define _GNU_SOURCE
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "include/zelk_ha_lib.h"
#include "layer_state.h"

#define HA_DIR ZELK_STANDIN_HA_DIR

/* A constructor runs while the library is being loaded, before its caller can reach an exported
   function, so "load" stands ahead of the calls made through that load. */
__attribute__((constructor)) static void ha_loaded(void)
{
    layer_trace(HA_DIR, "load");
}

#ifndef STANDIN_LACKS_ENV_INIT
int HAEnvPathInit(void)
{
    int rc = 0;
    /* The return value can be ignored here: without a forced result rc keeps its 0, and with one
       it already holds the number. */
    layer_forced(HA_DIR, "HAEnvPathInit", &rc);
    layer_trace(HA_DIR, "HAEnvPathInit = %d", rc);
    return rc;
}
#endif

/* The line of the space, or NULL; *number gets the count of lines. */
static const char *ha_find(const char *spaces, const char *space, int *count)
{
    const char *found = NULL;
    int n = 0;
    /* The walk goes on after a match because the count must cover the whole text, not just the
       lines up to the space. If a space stood there twice, the later line would win. */
    for (const char *line = spaces; *line != '\0'; ++n) {
        char field[256];
        layer_field(line, 0, field, sizeof field);
        if (strcmp(field, space) == 0)
            found = line;
        const char *end = strchr(line, '\n');
        /* A last line without its line end moves on to the closing NUL, which ends the loop. */
        line = end != NULL ? end + 1 : line + strlen(line);
    }
    *count = n;
    return found;
}

int ZELKDrbdNameGet(const char *szSpacePath, char *szOut, int cbOut)
{
    int rc = -1;
    char *spaces = layer_read(HA_DIR, "spaces");
    int count = 0;
    const char *line = ha_find(spaces, szSpacePath, &count);
    /* A forced result skips the lookup's output as well: szOut stays untouched even when the
       forced number is 0. */
    if (!layer_forced(HA_DIR, "ZELKDrbdNameGet", &rc) && line != NULL) {
        char number[32];
        layer_field(line, 2, number, sizeof number);
        snprintf(szOut, (size_t)cbOut, "/dev/drbd%s", number);
        rc = 0;
    }
    layer_trace(HA_DIR, "ZELKDrbdNameGet %s %d = %d", szSpacePath, cbOut, rc);
    free(spaces);
    return rc;
}

int ZELKHASpaceCreate(const char *szSpacePath, const char *szDevice)
{
    int rc = 0;
    if (!layer_forced(HA_DIR, "ZELKHASpaceCreate", &rc)) {
        char *spaces = layer_read(HA_DIR, "spaces");
        int count = 0;
        /* A space that already has a record is refused with -1, and the file stays as it was. */
        if (ha_find(spaces, szSpacePath, &count) != NULL) {
            rc = -1;
        } else {
            char *text = NULL;
            /* The file is rewritten whole with the new record at its end, numbered by the lines
               before it: in an empty file the record gets 0, which the name lookup turns into
               "/dev/drbd0". */
            if (asprintf(&text, "%s%s|%s|%d\n", spaces, szSpacePath, szDevice, count) < 0 ||
                layer_write(HA_DIR, "spaces", text) != 0)
                rc = -1;
            free(text);
        }
        free(spaces);
    }
    layer_trace(HA_DIR, "ZELKHASpaceCreate %s %s = %d", szSpacePath, szDevice, rc);
    return rc;
}

int ZELKHASpaceDelete(const char *szSpacePath)
{
    int rc = 0;
    if (!layer_forced(HA_DIR, "ZELKHASpaceDelete", &rc)) {
        char *spaces = layer_read(HA_DIR, "spaces");
        int count = 0;
        const char *line = ha_find(spaces, szSpacePath, &count);
        if (line == NULL) {
            rc = -1;
        } else {
            const char *end = strchr(line, '\n');
            /* Counts the bytes before the record. With "a|x|0\nb|y|1\n" and space "b" it is 6, so
               the new text is the first six bytes, "a|x|0\n", and nothing after them. The lines
               that stay keep their numbers. */
            size_t head = (size_t)(line - spaces);
            char *text = NULL;
            if (asprintf(&text, "%.*s%s", (int)head, spaces, end != NULL ? end + 1 : "") < 0 ||
                layer_write(HA_DIR, "spaces", text) != 0)
                rc = -1;
            free(text);
        }
        free(spaces);
    }
    layer_trace(HA_DIR, "ZELKHASpaceDelete %s = %d", szSpacePath, rc);
    return rc;
}
