/*
 * Re-enciphers the password on the first line of the rsync secrets file. It reads until that line
 * is complete, finds the cipher after the "|", has UpdateEncryptPassCode make the new text and
 * writes it over the same bytes. When no new text comes back, the file stays as it was and the
 * result stays 0.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "core/internal/secret_buffer.h"
#include "updater/steps/internal/pass_code.h"
#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"

namespace {
constexpr const char *kRsyncSecretsFile = "/etc/rsyncd.secrets";
}

// Only the first line ("user:hash|cipher\n") holds the password; its
// re-enciphered text has the same length, so it is written over the old
// one in place and the rest of the file stays where it was.
extern "C" int UpdateRsyncSecrets(void)
{
    // O_NOFOLLOW makes the open fail on a link, so the write below cannot land in the file it
    // points to.
    const int fd = open(kRsyncSecretsFile, O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        STEP_LOG("Open rsyncd.secrets Fail!!! ");
        return -1;
    }
    std::string head;
    char buf[4096];
    ssize_t n;
    // One read may end inside the first line, so reading goes on until a line end, the end of the
    // file or an error.
    while (head.find('\n') == std::string::npos && (n = read(fd, buf, sizeof buf)) > 0)
        head.append(buf, static_cast<size_t>(n));
    int result = 0;
    const size_t end = head.find('\n');
    if (head.empty()) {
        STEP_LOG("%s can not get content from file ", kRsyncSecretsFile);
        result = -1;
    } else {
        const size_t colon = head.find(':');
        const size_t bar = colon == std::string::npos ? colon : head.find('|', colon + 1);
        // A colon or bar found on a later line does not count. In "user:ab|XYZ\n" they are at 4
        // and 7 and the line end at 11, so the cipher is the 3 bytes from offset 8.
        if (end == std::string::npos || colon == std::string::npos || colon > end ||
            bar == std::string::npos || bar > end) {
            STEP_LOG("%s format error! ", kRsyncSecretsFile);
            result = -1;
        } else {
            std::string old = head.substr(bar + 1, end - bar - 1);
            char *next = nullptr;
            if (UpdateEncryptPassCode(old.c_str(), static_cast<int>(old.size()), &next) == 0 &&
                next != nullptr) {
                const size_t len = strlen(next);
                // A longer text would run over the line end and a shorter one leave old bytes
                // behind, so nothing is written.
                if (len != old.size()) {
                    STEP_LOG("%s format error! ", kRsyncSecretsFile);
                    result = -1;
                } else if (pwrite(fd, next, len, static_cast<off_t>(bar + 1)) !=
                               static_cast<ssize_t>(len) ||
                           fsync(fd) != 0) {
                    result = -1;
                }
            }
            ylib::WipeString(old);
        }
    }
    ylib::WipeString(head);
    close(fd);
    STEP_LOG("%s", "UpdateRsyncSecrets");
    return result;
}
