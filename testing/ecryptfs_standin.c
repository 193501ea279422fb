/* The eCryptfs programs' stand-in, one program for all of them (the test
 * support's scripts call it after recording the call):
 *   ecryptfs_standin DIR wrap FILE      stdin "content\nwrap\n"
 *   ecryptfs_standin DIR unwrap FILE    stdin "wrap\n"; prints "Passphrase:\n<content>\n"
 *   ecryptfs_standin DIR rewrap FILE    stdin "old\nnew\n"
 *   ecryptfs_standin DIR mount LOWER SHARE -o OPTIONS
 *   ecryptfs_standin DIR umount POINT
 *   ecryptfs_standin DIR digest         stdin the text; prints its SHA-256 in hex
 * DIR is the control folder holding the failure switches and the mount
 * records. A wrapped file is a length byte, the content padded with zeros
 * to 15 bytes (32 in all) or, when longer, to 47 (64 in all), and the MD5
 * of the wrapping pass phrase, so only that pass phrase opens it, as with
 * the real tools. The tests read these files and records themselves: their
 * forms are fixed. A compiled program because every sweep point of an
 * encrypted share runs several of them. */
#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nettle/md5.h>
#include <nettle/sha2.h>

enum { TAG = 16, MOST = 47 };

static const char *dir;

struct text {
    char *bytes;
    size_t size;
};

static _Noreturn void fail(const char *why)
{
    if (why != NULL)
        fprintf(stderr, "%s\n", why);
    exit(1);
}

/* All of a descriptor's bytes; whole == 0: one read of at most `most`
 * bytes. Ends the program when the descriptor cannot be read. */
static struct text read_fd(int fd, size_t most, int whole)
{
    struct text t = {malloc(most + 1), 0};
    if (t.bytes == NULL)
        fail("out of memory");
    for (;;) {
        if (t.size == most) {
            if (!whole)
                break;
            most *= 2;
            char *grown = realloc(t.bytes, most + 1);
            if (grown == NULL)
                fail("out of memory");
            t.bytes = grown;
        }
        const ssize_t got = read(fd, t.bytes + t.size, most - t.size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            fail("cannot read");
        t.size += (size_t)got;
        if (got == 0 || !whole)
            break;
    }
    t.bytes[t.size] = '\0';
    return t;
}

/* The nth line of a text split at every newline (a text without one is
 * one line); 0 when it has fewer lines. */
static int line_of(const struct text *t, unsigned nth, struct text *line)
{
    const char *at = t->bytes, *end = t->bytes + t->size;
    for (unsigned i = 0; i < nth; ++i) {
        const char *nl = memchr(at, '\n', (size_t)(end - at));
        if (nl == NULL)
            return 0;
        at = nl + 1;
    }
    const char *nl = memchr(at, '\n', (size_t)(end - at));
    line->bytes = (char *)at;
    line->size = (size_t)((nl != NULL ? nl : end) - at);
    return 1;
}

static struct text stdin_line(const struct text *in, unsigned nth)
{
    struct text line;
    if (!line_of(in, nth, &line))
        fail("too few lines on standard input");
    return line;
}

static void tag_of(const struct text *wrap, uint8_t out[TAG])
{
    struct md5_ctx md5;
    md5_init(&md5);
    md5_update(&md5, wrap->size, (const uint8_t *)wrap->bytes);
    md5_digest(&md5, TAG, out);
}

static void write_file(const char *path, const void *data, size_t size)
{
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        fail("cannot write key file");
    const ssize_t put = write(fd, data, size);
    close(fd);
    if (put < 0)
        fail("cannot write key file");
}

/* Writes the wrapped form of the content; a content too long for it
 * leaves the file as it was. */
static int write_wrapped(const char *path, const struct text *content, const struct text *wrap)
{
    if (content->size > MOST)
        fail("pass phrase too long");
    uint8_t body[64];
    const size_t size = content->size <= 15 ? 32 : 64;
    memset(body, 0, size);
    body[0] = (uint8_t)content->size;
    memcpy(body + 1, content->bytes, content->size);
    tag_of(wrap, body + size - TAG);
    write_file(path, body, size);
    return 0;
}

/* The content of a wrapped file opened with that pass phrase: 1 and the
 * content, 0 when the pass phrase does not open it, -1 when the file
 * cannot be read. */
static int opened(const char *path, const struct text *wrap, struct text *content)
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    uint8_t body[65];
    size_t size = 0;
    for (;;) {
        const ssize_t got = read(fd, body + size, sizeof body - size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            close(fd);
            return -1;
        }
        if (got == 0)
            break;
        size += (size_t)got;
        if (size == sizeof body) /* longer than either form */
            break;
    }
    close(fd);
    uint8_t tag[TAG];
    tag_of(wrap, tag);
    if ((size != 32 && size != 64) || memcmp(body + size - TAG, tag, TAG) != 0 ||
        body[0] > size - 17)
        return 0;
    content->size = body[0];
    content->bytes = malloc(content->size + 1);
    if (content->bytes == NULL)
        fail("out of memory");
    memcpy(content->bytes, body + 1, content->size);
    return 1;
}

static int exists(const char *name)
{
    char path[PATH_MAX];
    snprintf(path, sizeof path, "%s/%s", dir, name);
    return access(path, F_OK) == 0;
}

/* The failure the test chose for the wrap tool: the switch file's text
 * without blanks around it; "" when there is none. */
static void wrap_failure(char *how, size_t size)
{
    char path[PATH_MAX];
    snprintf(path, sizeof path, "%s/ecryptfs.wrap.fail", dir);
    how[0] = '\0';
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return;
        fail("cannot read the wrap switch");
    }
    struct text t = read_fd(fd, 64, 1);
    close(fd);
    size_t from = 0, to = t.size;
    while (from < to && (isspace((unsigned char)t.bytes[from]) || (t.bytes[from] >= 0x1c && t.bytes[from] <= 0x1f)))
        ++from;
    while (to > from && (isspace((unsigned char)t.bytes[to - 1]) || (t.bytes[to - 1] >= 0x1c && t.bytes[to - 1] <= 0x1f)))
        --to;
    snprintf(how, size, "%.*s", (int)(to - from), t.bytes + from);
    free(t.bytes);
}

static void sha256_hex(const struct text *t, char hex[2 * SHA256_DIGEST_SIZE + 1])
{
    struct sha256_ctx sha;
    uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_init(&sha);
    sha256_update(&sha, t->size, (const uint8_t *)t->bytes);
    sha256_digest(&sha, sizeof digest, digest);
    for (size_t i = 0; i < sizeof digest; ++i)
        snprintf(hex + 2 * i, 3, "%02x", digest[i]);
}

static int wrap(int argc, char **argv)
{
    const struct text in = read_fd(0, 4096, 1);
    const struct text content = stdin_line(&in, 0), pass = stdin_line(&in, 1);
    char how[64];
    wrap_failure(how, sizeof how);
    if (strcmp(how, "exit") == 0)
        return 1;
    if (argc < 1)
        fail("no key file named");
    if (strcmp(how, "short") == 0) {
        static const uint8_t zeros[10];
        write_file(argv[0], zeros, sizeof zeros);
        return 0;
    }
    return write_wrapped(argv[0], &content, &pass);
}

static int unwrap(int argc, char **argv)
{
    const struct text in = read_fd(0, 4096, 1);
    const struct text pass = stdin_line(&in, 0);
    if (argc < 1)
        fail("no key file named");
    struct text content;
    const int got = opened(argv[0], &pass, &content);
    if (got < 0)
        fail("cannot open key file");
    if (got == 0)
        fail("wrong wrapping pass phrase");
    fputs("Passphrase:\n", stdout);
    fwrite(content.bytes, 1, content.size, stdout);
    fputc('\n', stdout);
    return fflush(stdout) == 0 ? 0 : 1;
}

static int rewrap(int argc, char **argv)
{
    const struct text in = read_fd(0, 4096, 1);
    const struct text old = stdin_line(&in, 0), now = stdin_line(&in, 1);
    if (argc < 1)
        fail("no key file named");
    struct text content;
    if (opened(argv[0], &old, &content) != 1)
        return 1;
    return write_wrapped(argv[0], &content, &now);
}

/* Binds the lower folder on the share path and appends
 * "lower\tshare\toptions\tfd\tsource\tdigest\n" to the mount records: the
 * descriptor the options name (the last "passphrase_passwd_fd=" item),
 * "fd<N>" when it gave a "passphrase_passwd=" line and "none" otherwise,
 * and the SHA-256 of that pass phrase ("" when none). */
static int mount_bind(int argc, char **argv)
{
    if (argc < 4)
        fail("usage: mount LOWER SHARE -o OPTIONS");
    const char *lower = argv[0], *share = argv[1], *options = argv[3];
    char *items = strdup(options);
    if (items == NULL)
        fail("out of memory");
    for (char *c = items; *c != '\0'; ++c)
        if (*c == ':')
            *c = ',';
    static const char key[] = "passphrase_passwd_fd=";
    const char *fdtext = "";
    for (char *item = items, *next; item != NULL; item = next) {
        next = strchr(item, ',');
        if (next != NULL)
            *next++ = '\0';
        if (strncmp(item, key, sizeof key - 1) == 0)
            fdtext = item + sizeof key - 1;
    }
    int digits = fdtext[0] != '\0';
    for (const char *c = fdtext; *c != '\0'; ++c)
        digits = digits && isdigit((unsigned char)*c);
    struct text pass = {"", 0};
    const char *source = "none";
    if (digits) {
        errno = 0;
        const long fd = strtol(fdtext, NULL, 10);
        if (errno != 0 || fd > INT_MAX)
            fail("bad descriptor");
        const struct text data = read_fd((int)fd, 4096, 0);
        struct text first;
        line_of(&data, 0, &first);
        static const char prefix[] = "passphrase_passwd=";
        if (first.size >= sizeof prefix - 1 && memcmp(first.bytes, prefix, sizeof prefix - 1) == 0) {
            source = NULL;
            pass.bytes = first.bytes + sizeof prefix - 1;
            pass.size = first.size - (sizeof prefix - 1);
        }
    }
    if (exists("ecryptfs.mount.fail"))
        return 1;
    char digest[2 * SHA256_DIGEST_SIZE + 1];
    sha256_hex(&pass, digest);

    const pid_t child = fork();
    if (child < 0)
        return 32;
    if (child == 0) {
        execl("/bin/mount", "mount", "--bind", lower, share, (char *)NULL);
        _exit(127);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return 32;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return 32;

    char path[PATH_MAX];
    snprintf(path, sizeof path, "%s/ecryptfs.mounts", dir);
    const int out = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (out < 0)
        fail("cannot write the mount records");
    char *line = NULL;
    size_t size = 0;
    FILE *f = open_memstream(&line, &size);
    if (f == NULL)
        fail("out of memory");
    fprintf(f, "%s\t%s\t%s\t%s\t", lower, share, options, fdtext);
    if (source != NULL)
        fputs(source, f);
    else
        fprintf(f, "fd%s", fdtext);
    fprintf(f, "\t%s\n", digest);
    fclose(f);
    /* One write: records of mounts made side by side never mix. */
    const ssize_t put = write(out, line, size);
    close(out);
    return put == (ssize_t)size ? 0 : 1;
}

/* Undoes a bind the mount stand-in made at that point; any other mount
 * is left alone. */
static int umount_bind(int argc, char **argv)
{
    if (argc < 1)
        fail("no mount point named");
    char path[PATH_MAX];
    snprintf(path, sizeof path, "%s/ecryptfs.mounts", dir);
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    const struct text records = read_fd(fd, 4096, 1);
    close(fd);
    int found = 0;
    for (size_t at = 0; at < records.size;) {
        size_t end = at;
        while (end < records.size && strchr("\n\r\v\f\x1c\x1d\x1e", records.bytes[end]) == NULL)
            ++end;
        if (end > at) {
            const char *tab = memchr(records.bytes + at, '\t', end - at);
            if (tab == NULL)
                fail("bad mount record");
            const char *share = tab + 1;
            const char *stop = memchr(share, '\t', (size_t)(records.bytes + end - share));
            const size_t length = (size_t)((stop != NULL ? stop : records.bytes + end) - share);
            if (length == strlen(argv[0]) && memcmp(share, argv[0], length) == 0)
                found = 1;
        }
        /* "\r\n" is one line end. */
        at = end + (end + 1 < records.size && records.bytes[end] == '\r' &&
                            records.bytes[end + 1] == '\n'
                        ? 2
                        : 1);
    }
    if (found)
        umount2(argv[0], MNT_DETACH);
    return 0;
}

static int digest(void)
{
    const struct text in = read_fd(0, 4096, 1);
    char hex[2 * SHA256_DIGEST_SIZE + 1];
    sha256_hex(&in, hex);
    printf("%s\n", hex);
    return fflush(stdout) == 0 ? 0 : 1;
}

int main(int argc, char **argv)
{
    if (argc < 3)
        fail("usage: ecryptfs_standin DIR MODE ARGS...");
    dir = argv[1];
    const char *mode = argv[2];
    argc -= 3;
    argv += 3;
    if (strcmp(mode, "wrap") == 0)
        return wrap(argc, argv);
    if (strcmp(mode, "unwrap") == 0)
        return unwrap(argc, argv);
    if (strcmp(mode, "rewrap") == 0)
        return rewrap(argc, argv);
    if (strcmp(mode, "mount") == 0)
        return mount_bind(argc, argv);
    if (strcmp(mode, "umount") == 0)
        return umount_bind(argc, argv);
    if (strcmp(mode, "digest") == 0)
        return digest();
    fail("unknown mode");
}
