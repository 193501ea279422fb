/* What the two layer-library stand-ins share: their folder in the control
 * folder, the call trace, forced results and a line-record state file.
 * Everything lives in files, so the state outlasts a library that is closed
 * and opened again, and the test reads it from outside. */
#ifndef ZELK_LAYER_STATE_H
#define ZELK_LAYER_STATE_H

#include <stddef.h>

#include "testing/preload/control.h"

#define ZELK_STANDIN_FLASHCACHE_DIR ZELK_STANDIN_DIR "/flashcache"
#define ZELK_STANDIN_HA_DIR ZELK_STANDIN_DIR "/ha"

/* Appends one line to <dir>/trace. */
void layer_trace(const char *dir, const char *format, ...) __attribute__((format(printf, 2, 3)));
/* 1 and *result when <dir>/<symbol>.result holds a number. */
int layer_forced(const char *dir, const char *symbol, int *result);
/* Reads <dir>/<file> whole into a new NUL-ended text ("" when missing). */
char *layer_read(const char *dir, const char *file);
/* Replaces <dir>/<file> with the text. 0; -1. */
int layer_write(const char *dir, const char *file, const char *text);
/* Field n (0-based) of a "|"-separated record line into out. */
void layer_field(const char *line, int n, char *out, size_t size);

/* A new text of the lines whose field n differs from value; *removed gets
 * the number of lines left out. */
char *layer_without(const char *text, int n, const char *value, int *removed);

#endif
