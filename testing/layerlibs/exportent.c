/* Stand-in of the appliance's exports library: reads an exports file of the
 * format the system writes (a path with "\ooo" escapes, then blank-separated
 * "client(options)" entries, one path a line) and hands its entries out one
 * by one. Built without getexportent when STANDIN_LACKS_GETEXPORTENT is
 * defined. */
#define _GNU_SOURCE
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "include/zelk_nfs.h"

#define MAX_RANGES 64

static char *text;        /* the whole file */
static char *cursor;      /* where the next entry starts */
static char path[ZELK_NFS_ENT_PATH_SIZE];
static struct exportent ent;
/* Each range takes two neighbouring slots, low then high, hence twice MAX_RANGES. */
static int32_t uids[2 * MAX_RANGES], gids[2 * MAX_RANGES];

/* Frees the strings the entry owns and zeroes it, so a second call only frees null pointers.
   e_squids and e_sqgids point into the static arrays above and must not be freed here. */
static void clear_entry(void)
{
    free(ent.e_hostname);
    free(ent.e_mountpoint);
    free(ent.e_fslocdata);
    free(ent.e_uuid);
    memset(&ent, 0, sizeof ent);
}

/* Loads the whole file at once, so later changes to it do not reach a walk already begun. A file
   that cannot be opened leaves text and cursor null, which getexportent reports as the end. The
   path is emptied so that none left from an earlier walk is given to the first entry. */
void setexportent(const char *file, const char *mode)
{
    (void)mode;
    free(text);
    text = NULL;
    path[0] = '\0';
    FILE *f = fopen(file, "re");
    if (f != NULL) {
        size_t size = 0;
        FILE *mem = open_memstream(&text, &size);
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0)
            fwrite(buf, 1, n, mem);
        /* Closing the memory stream is what makes text final and null-terminated; cursor may be
           set from it only afterwards. */
        fclose(mem);
        fclose(f);
    }
    cursor = text;
}

/* Also frees the strings of the last entry handed out, so callers must be done with it. */
void endexportent(void)
{
    free(text);
    text = cursor = NULL;
    clear_entry();
}

/* Fills list with low and high pairs and returns the number of pairs: "0-99,500" gives 0, 99, 500,
   500 and returns 2. Ranges beyond MAX_RANGES stay unread, and options then skips them as unknown
   words. */
static int ranges(const char **p, int32_t *list)
{
    int count = 0;
    while (isdigit((unsigned char)**p) && count < MAX_RANGES) {
        char *end;
        long low = strtol(*p, &end, 10), high = low;
        if (*end == '-')
            high = strtol(end + 1, &end, 10);
        list[2 * count] = (int32_t)low;
        list[2 * count + 1] = (int32_t)high;
        ++count;
        *p = *end == ',' ? end + 1 : end;
    }
    return count;
}

/* Copies the text up to the next comma or closing bracket and moves past the comma: at "12,rw" it
   returns "12" and leaves *p at "rw". The caller owns the copy. */
static char *value_dup(const char **p)
{
    size_t n = strcspn(*p, ",)");
    char *v = strndup(*p, n);
    *p += n;
    if (**p == ',')
        ++*p;
    return v;
}

/* Applies the options from left to right onto the defaults already in ent, so the later of two
   opposites wins: "ro,rw" ends without the read-only flag. */
__attribute__((unused)) static void options(const char *p)
{
    while (*p != '\0' && *p != ')') {
        static const struct {
            const char *name;
            int32_t set, clear;
        } words[] = {
            {"ro", ZELK_NFSEXP_READONLY, 0},      {"rw", 0, ZELK_NFSEXP_READONLY},
            {"async", ZELK_NFSEXP_ASYNC, 0},      {"sync", 0, ZELK_NFSEXP_ASYNC},
            {"no_wdelay", 0, 0},                  {"wdelay", 0, 0},
            {"nohide", ZELK_NFSEXP_NOHIDE, 0},    {"hide", 0, ZELK_NFSEXP_NOHIDE},
            {"crossmnt", ZELK_NFSEXP_CROSSMOUNT, 0},
            {"insecure", ZELK_NFSEXP_INSECURE, 0}, {"secure", 0, ZELK_NFSEXP_INSECURE},
            {"root_squash", ZELK_NFSEXP_ROOTSQUASH, 0},
            {"no_root_squash", 0, ZELK_NFSEXP_ROOTSQUASH},
            {"all_squash", ZELK_NFSEXP_ALLSQUASH, 0},
            {"no_all_squash", 0, ZELK_NFSEXP_ALLSQUASH},
            {"subtree_check", 0, ZELK_NFSEXP_NOSUBTREE},
            {"no_subtree_check", ZELK_NFSEXP_NOSUBTREE, 0},
            {"insecure_locks", ZELK_NFSEXP_NOAUTHNLM, 0},
            {"secure_locks", 0, ZELK_NFSEXP_NOAUTHNLM},
            {"noacl", ZELK_NFSEXP_NOACL, 0},
        };
        size_t n = strcspn(p, ",)=");
        int known = 0;
        for (size_t i = 0; i < sizeof words / sizeof words[0]; ++i) {
            /* The length test keeps "ro" from matching the start of "root_squash"; a word followed
               by '=' is not taken as a plain flag. */
            if (strlen(words[i].name) == n && strncmp(p, words[i].name, n) == 0 && p[n] != '=') {
                ent.e_flags = (ent.e_flags | words[i].set) & ~words[i].clear;
                known = 1;
            }
        }
        if (known) {
            p += n;
            if (*p == ',')
                ++p;
        } else if (strncmp(p, "fsid=", 5) == 0) {
            p += 5;
            char *v = value_dup(&p);
            /* Only an all-digit value becomes the numeric e_fsid. Other text is kept as e_uuid,
               which takes over the copy, so v is freed in the first branch alone. */
            if (*v != '\0' && strspn(v, "0123456789") == strlen(v)) {
                ent.e_flags |= ZELK_NFSEXP_FSID;
                ent.e_fsid = atoi(v);
                free(v);
            } else {
                free(ent.e_uuid);
                ent.e_uuid = v;
            }
        } else if (strncmp(p, "mountpoint", 10) == 0) {
            p += 10;
            free(ent.e_mountpoint);
            if (*p == '=') {
                ++p;
                ent.e_mountpoint = value_dup(&p);
            } else {
                ent.e_mountpoint = strdup("");
                if (*p == ',')
                    ++p;
            }
        } else if (strncmp(p, "refer=", 6) == 0 || strncmp(p, "replicas=", 9) == 0) {
            /* The third letter tells the two apart, 'f' in "refer=" and 'p' in "replicas="; the
               lengths skipped are 6 and 9. */
            ent.e_fslocmethod = p[2] == 'f' ? ZELK_NFS_FSLOC_REFER : ZELK_NFS_FSLOC_REPLICA;
            p += ent.e_fslocmethod == ZELK_NFS_FSLOC_REFER ? 6 : 9;
            free(ent.e_fslocdata);
            ent.e_fslocdata = value_dup(&p);
        } else if (strncmp(p, "squash_uids=", 12) == 0) {
            p += 12;
            ent.e_nsquids = ranges(&p, uids);
            ent.e_squids = uids;
        } else if (strncmp(p, "squash_gids=", 12) == 0) {
            p += 12;
            ent.e_nsqgids = ranges(&p, gids);
            ent.e_sqgids = gids;
        } else if (strncmp(p, "anonuid=", 8) == 0 || strncmp(p, "anongid=", 8) == 0) {
            /* The fifth letter is the one that differs between "anonuid=" and "anongid=". */
            int32_t *field = p[4] == 'u' ? &ent.e_anonuid : &ent.e_anongid;
            p += 8;
            char *v = value_dup(&p);
            *field = atoi(v);
            free(v);
        } else {
            /* An option this stand-in does not know: skipped. */
            char *v = value_dup(&p);
            free(v);
        }
    }
}

__attribute__((unused)) static void read_path(char **p)
{
    size_t n = 0;
    while (**p != '\0' && !isspace((unsigned char)**p) && n + 1 < sizeof path) {
        if (**p == '\\' && isdigit((unsigned char)(*p)[1])) {
            /* Three octal digits make one byte: "\040" is 4 * 8 = 32, a space, which could not
               stand in the path unescaped because blanks end it. */
            path[n++] = (char)strtol((char[]){(*p)[1], (*p)[2], (*p)[3], 0}, NULL, 8);
            *p += 4;
        } else {
            path[n++] = *(*p)++;
        }
    }
    path[n] = '\0';
}

#ifndef STANDIN_LACKS_GETEXPORTENT
/* Returns one client per call, and null at the end of the text. The path stays in a static buffer
   between calls, so a line "/a h1(ro) h2(rw)" yields two entries with path "/a". The result is the
   one static entry: the next call frees its strings and overwrites it. */
struct exportent *getexportent(int fromKernel, int fromExports)
{
    (void)fromKernel;
    (void)fromExports;
    if (cursor == NULL)
        return NULL;
    for (;;) {
        while (*cursor == ' ' || *cursor == '\t')
            ++cursor;
        if (*cursor == '\0')
            return NULL;
        /* A newline ends the path's reach, so the next word is read as a new path. A line with a
           path and no client yields no entry. */
        if (*cursor == '\n') {
            ++cursor;
            path[0] = '\0';
            continue;
        }
        if (path[0] == '\0') {
            read_path(&cursor);
            continue;
        }
        break;
    }
    clear_entry();
    /* The defaults must be set before options runs, since words such as "no_root_squash" work by
       clearing them. */
    ent.e_flags = ZELK_NFSEXP_ROOTSQUASH | ZELK_NFSEXP_NOSUBTREE;
    ent.e_anonuid = ent.e_anongid = 65534;
    snprintf(ent.e_path, sizeof ent.e_path, "%s", path);
    size_t n = strcspn(cursor, "( \t\n");
    ent.e_hostname = strndup(cursor, n);
    cursor += n;
    if (*cursor == '(') {
        char *close = strchr(cursor, ')');
        /* len counts from the opening bracket: for "(rw,sync)" it is 8, the copy takes the 7
           characters between the brackets, and the cursor moves on by 9. */
        size_t len = close != NULL ? (size_t)(close - cursor) : strcspn(cursor, "\n");
        char *opts = strndup(cursor + 1, len > 0 ? len - 1 : 0);
        options(opts);
        free(opts);
        cursor += close != NULL ? len + 1 : len;
    }
    return &ent;
}
#endif
