/*
 * Keeps state and a call trace as small text files in a folder the caller names, holding nothing
 * in memory between calls. Reading gives a fresh heap text that the caller frees, and a change is
 * written as a whole new text over the old file. Forced results go through the same reader at
 * every call, so a result file counts from the next call on. Record filtering picks lines by the
 * field lookup, which copies into the caller's buffer.
 */
#define _GNU_SOURCE
#include "layer_state.h"

#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static void layer_path(char *out, size_t size, const char *dir, const char *file)
{
    snprintf(out, size, "%s/%s", dir, file);
}

void layer_trace(const char *dir, const char *format, ...)
{
    char path[256];
    /* mkdir makes one level at a time, so the parent comes first. Failure is ignored, as the
       folders usually exist; fopen decides. */
    mkdir(ZELK_STANDIN_DIR, 0755);
    mkdir(dir, 0755);
    layer_path(path, sizeof path, dir, "trace");
    FILE *fp = fopen(path, "ae");
    if (fp == NULL)
        return;
    va_list ap;
    va_start(ap, format);
    vfprintf(fp, format, ap);
    va_end(ap);
    fputc('\n', fp);
    fclose(fp);
}

char *layer_read(const char *dir, const char *file)
{
    char path[256];
    layer_path(path, sizeof path, dir, file);
    FILE *fp = fopen(path, "re");
    char *text = NULL;
    size_t size = 0;
    if (fp == NULL)
        return strdup("");
    FILE *mem = open_memstream(&text, &size);
    int c;
    while ((c = fgetc(fp)) != EOF)
        fputc(c, mem);
    /* Closing the memory stream is what makes text and its closing NUL final, so it must precede
       the return. */
    fclose(mem);
    fclose(fp);
    return text;
}

int layer_write(const char *dir, const char *file, const char *text)
{
    char path[256];
    mkdir(dir, 0755);
    layer_path(path, sizeof path, dir, file);
    FILE *fp = fopen(path, "we");
    if (fp == NULL)
        return -1;
    fputs(text, fp);
    return fclose(fp) == 0 ? 0 : -1;
}

int layer_forced(const char *dir, const char *symbol, int *result)
{
    char file[128];
    snprintf(file, sizeof file, "%s.result", symbol);
    char *text = layer_read(dir, file);
    /* An empty file counts as no forced result, and *result then keeps the caller's default. */
    int found = text[0] != '\0';
    if (found)
        *result = atoi(text);
    free(text);
    return found;
}

void layer_field(const char *line, int n, char *out, size_t size)
{
    const char *at = line;
    for (int i = 0; i < n && at != NULL; ++i) {
        at = strchr(at, '|');
        if (at != NULL)
            ++at;
    }
    out[0] = '\0';
    if (at == NULL)
        return;
    size_t len = strcspn(at, "|\n");
    if (len >= size)
        len = size - 1;
    memcpy(out, at, len);
    out[len] = '\0';
}

char *layer_without(const char *text, int n, const char *value, int *removed)
{
    char *out = NULL;
    size_t size = 0;
    FILE *mem = open_memstream(&out, &size);
    int gone = 0;
    for (const char *line = text; *line != '\0';) {
        const char *end = strchr(line, '\n');
        size_t len = end != NULL ? (size_t)(end - line) + 1 : strlen(line);
        char field[512];
        layer_field(line, n, field, sizeof field);
        /* With a NULL value no line matches, and the result is a plain copy. */
        if (value != NULL && strcmp(field, value) == 0)
            ++gone;
        else
            fwrite(line, 1, len, mem);
        line += len;
    }
    fclose(mem);
    if (removed != NULL)
        *removed = gone;
    return out;
}
