/* Stand-in of the appliance's SMTP library: delivers a request over plain
 * SMTP (EHLO, AUTH PLAIN only when the request asks for it, MAIL FROM, one
 * RCPT TO per recipient node, DATA with the lines dot-stuffed, QUIT) and
 * calls the error callback with the server's answer when a step is refused.
 * Built without one of its three symbols when STANDIN_LACKS_SEND,
 * STANDIN_LACKS_FREE or STANDIN_LACKS_BASE64 is defined. */
#define _GNU_SOURCE
#include <netdb.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include "include/zelk_smtp.h"

static char *base64(const unsigned char *data, size_t n)
{
    static const char abc[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    /* Each begun group of three bytes takes four characters, plus the NUL: 4 bytes need 4 * 2 + 1
       = 9. */
    char *out = malloc(4 * ((n + 2) / 3) + 1);
    if (out == NULL)
        return NULL;
    size_t o = 0;
    for (size_t i = 0; i < n; i += 3) {
        /* Packs up to three bytes into 24 bits, with zeros for those past the end, then cuts them
           into four 6-bit indexes. The single byte "M" (0x4D) gives 19 and 16, then two pads:
           "TQ==". */
        unsigned v = (unsigned)data[i] << 16;
        if (i + 1 < n)
            v |= (unsigned)data[i + 1] << 8;
        if (i + 2 < n)
            v |= data[i + 2];
        out[o++] = abc[(v >> 18) & 63];
        out[o++] = abc[(v >> 12) & 63];
        out[o++] = i + 1 < n ? abc[(v >> 6) & 63] : '=';
        out[o++] = i + 2 < n ? abc[v & 63] : '=';
    }
    out[o] = '\0';
    return out;
}

#ifndef STANDIN_LACKS_BASE64
char *SzBase64Encode(const char *szText, int cbText)
{
    /* The length comes from cbText and not from a NUL, so zero bytes inside the text are encoded
       too. The caller owns the returned text. */
    if (szText == NULL || cbText < 0)
        return NULL;
    return base64((const unsigned char *)szText, (size_t)cbText);
}
#endif

/* Marked unused because a build without the freeing symbol has no caller for it. */
__attribute__((unused)) static void free_nodes(ZELKSMTPADDR *node)
{
    while (node != NULL) {
        /* The link must be read before the node that holds it is freed. */
        ZELKSMTPADDR *next = node->pNext;
        free(node->szName);
        free(node->szAddr);
        free(node);
        node = next;
    }
}

#ifndef STANDIN_LACKS_FREE
void ZELKSMTPFreeZELKSMTP(ZELKSMTP *p)
{
    if (p == NULL)
        return;
    free(p->szServer);
    free(p->szUser);
    free(p->szPass);
    free(p->szSubject);
    free(p->szBody);
    free(p->szHeaders);
    free_nodes(p->pTo);
    free_nodes(p->pFrom);
    /* The request itself stays the caller's. Clearing it drops the freed pointers, so a second
       call on it frees nothing. */
    memset(p, 0, sizeof *p);
}
#endif

#ifndef STANDIN_LACKS_SEND
/* One connection seen twice: replies are read through the buffered stream, commands are written
   straight to the descriptor. */
struct conn {
    FILE *in;
    int fd;
    char reply[1024];
};

static int put(struct conn *c, const char *text, size_t n)
{
    /* write may take only part of the bytes, so the rest is sent again until none is left. */
    while (n > 0) {
        ssize_t w = write(c->fd, text, n);
        if (w <= 0)
            return -1;
        text += w;
        n -= (size_t)w;
    }
    return 0;
}

static int puts_(struct conn *c, const char *text)
{
    return put(c, text, strlen(text));
}

/* Reads one reply (all its lines); its code, or -1. The last line stays in
 * c->reply without its line end. */
static int reply(struct conn *c)
{
    for (;;) {
        if (fgets(c->reply, sizeof c->reply, c->in) == NULL)
            return -1;
        c->reply[strcspn(c->reply, "\r\n")] = '\0';
        /* A "-" after the three digits means more lines follow: "250-SIZE" reads on, "250 OK" ends
           the reply with 250. */
        if (strlen(c->reply) < 4 || c->reply[3] != '-')
            return atoi(c->reply);
    }
}

/* A NULL line sends nothing and just waits for a reply, as the server's greeting needs. want is
   the first digit of the code, so 2 accepts both 235 and 250; a failed read gives -1 / 100 = 0,
   which matches no wanted class. */
static int command(struct conn *c, const char *line, int want)
{
    if (line != NULL && (puts_(c, line) != 0 || puts_(c, "\r\n") != 0))
        return -1;
    int code = reply(c);
    return code / 100 == want ? 0 : -1;
}

/* Text with every "\n" as "\r\n" and, for the body, a "." doubled at the
 * start of a line. */
static int put_lines(struct conn *c, const char *text, int stuff)
{
    /* True at the beginning of each line, the only place where a dot is doubled: ".a\n" goes out
       as "..a\r\n" when stuffing. */
    int start = 1;
    for (const char *p = text; *p != '\0'; ++p) {
        if (start && stuff && *p == '.' && put(c, ".", 1) != 0)
            return -1;
        if (*p == '\n') {
            if (put(c, "\r\n", 2) != 0)
                return -1;
            start = 1;
            continue;
        }
        /* A "\r" of the text is dropped, since the "\n" branch writes its own; "\r\n" would
           otherwise become "\r\r\n". */
        if (*p != '\r' && put(c, p, 1) != 0)
            return -1;
        start = 0;
    }
    /* Ends a last line that lacks its line end, so whatever is sent next begins on a new line. An
       empty text sends nothing. */
    return start ? 0 : put(c, "\r\n", 2);
}

static void fail(ZELKSMTP_ERROR_CB cb, const char *text)
{
    if (cb != NULL)
        cb(text);
}

int ZELKSMTPSendEmail(ZELKSMTP *p, ZELKSMTP_ERROR_CB cb)
{
    if (p == NULL || p->szServer == NULL || p->pFrom == NULL || p->pFrom->szAddr == NULL) {
        fail(cb, "bad request");
        return -1;
    }
    if (p->blSSL) {
        fail(cb, "SSL is not supported by this library");
        return -1;
    }
    char port[16];
    snprintf(port, sizeof port, "%d", p->port);
    struct addrinfo hints = {.ai_socktype = SOCK_STREAM}, *res = NULL;
    if (getaddrinfo(p->szServer, port, &hints, &res) != 0 || res == NULL) {
        fail(cb, "cannot resolve the server");
        return -1;
    }
    /* The initializer also zeroes the reply buffer, which the error path relies on to tell whether
       the server said anything. */
    struct conn c = {.fd = socket(res->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0)};
    if (c.fd < 0 || connect(c.fd, res->ai_addr, res->ai_addrlen) != 0) {
        freeaddrinfo(res);
        if (c.fd >= 0)
            close(c.fd);
        fail(cb, "cannot connect to the server");
        return -1;
    }
    freeaddrinfo(res);
    /* The stream gets a duplicate descriptor of its own, so fclose and close at the end each
       release a different one. */
    c.in = fdopen(dup(c.fd), "r");
    int rc = -1;
    char line[2048];
    if (c.in == NULL || command(&c, NULL, 2) != 0 || command(&c, "EHLO standin", 2) != 0)
        goto out;
    if (p->blAuth) {
        const char *user = p->szUser ? p->szUser : "", *pass = p->szPass ? p->szPass : "";
        size_t nu = strlen(user), np = strlen(pass);
        /* AUTH PLAIN carries an empty identity, a NUL, the user, a NUL and the password. The two
           NULs are the + 2: "ab" and "xyz" make 7 bytes. As the text holds zeros, its length is
           passed along and never measured. */
        unsigned char *plain = malloc(nu + np + 2);
        if (plain == NULL)
            goto out;
        plain[0] = '\0';
        memcpy(plain + 1, user, nu);
        plain[1 + nu] = '\0';
        memcpy(plain + 2 + nu, pass, np);
        char *b = base64(plain, nu + np + 2);
        free(plain);
        if (b == NULL)
            goto out;
        snprintf(line, sizeof line, "AUTH PLAIN %s", b);
        free(b);
        if (command(&c, line, 2) != 0)
            goto out;
    }
    snprintf(line, sizeof line, "MAIL FROM:<%s>", p->pFrom->szAddr);
    if (command(&c, line, 2) != 0)
        goto out;
    /* Nodes without an address are passed over; one refused recipient ends the whole delivery
       before any message text is sent. */
    for (ZELKSMTPADDR *to = p->pTo; to != NULL; to = to->pNext) {
        if (to->szAddr == NULL)
            continue;
        snprintf(line, sizeof line, "RCPT TO:<%s>", to->szAddr);
        if (command(&c, line, 2) != 0)
            goto out;
    }
    /* The server answers DATA with a 3xx code, meaning it now waits for the text. */
    if (command(&c, "DATA", 3) != 0)
        goto out;
    snprintf(line, sizeof line, "From: \"%s\" <%s>\r\nTo: ",
             p->pFrom->szName ? p->pFrom->szName : "", p->pFrom->szAddr);
    if (puts_(&c, line) != 0)
        goto out;
    for (ZELKSMTPADDR *to = p->pTo; to != NULL; to = to->pNext) {
        if (to->szAddr == NULL)
            continue;
        if ((to != p->pTo && puts_(&c, ", ") != 0) || puts_(&c, to->szAddr) != 0)
            goto out;
    }
    snprintf(line, sizeof line, "\r\nSubject: %s\r\n", p->szSubject ? p->szSubject : "");
    /* The order is fixed: extra headers unstuffed, an empty line to close the header part, then
       the stuffed body. The lone "." ends the message, and its reply tells whether the server took
       it. */
    if (puts_(&c, line) != 0 || put_lines(&c, p->szHeaders ? p->szHeaders : "", 0) != 0 ||
        puts_(&c, "\r\n") != 0 || put_lines(&c, p->szBody ? p->szBody : "", 1) != 0 ||
        command(&c, ".", 2) != 0)
        goto out;
    /* The message is already accepted here, so the answer to QUIT does not affect the result. */
    command(&c, "QUIT", 2);
    rc = 0;
out:
    if (rc != 0)
        fail(cb, c.reply[0] ? c.reply : "the server closed the connection");
    if (c.in != NULL)
        fclose(c.in);
    close(c.fd);
    return rc;
}
#endif
