/*
 * Drops from the hosts deny file the lines whose address is a key of the given hash, and returns
 * how many went. Lines are copied one by one to a new file, which takes the old one's place only
 * at Commit, so a failure while copying leaves the old file as it was.
 */
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <syslog.h>

#include "core/internal/atomic_file.h"
#include "core/internal/fd.h"
#include "core/internal/log.h"
#include "shares/internal/hosts_deny.h"
#include "zelk_ftputil.h"

int NetBackupIModifyConf(PYLIBSZHASH *ppshAddrs)
{
    if (ppshAddrs == nullptr || *ppshAddrs == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    ylib::UniqueFile in(std::fopen(ZELK_HOSTS_DENY_FILE, "re"));
    struct stat st {};
    if (!in || ::fstat(::fileno(in.Get()), &st) != 0) {
        YLIB_SET_ERR(YLIB_ERR_OPEN);
        return -1;
    }
    // The new file goes beside the old one and replaces it only when lines
    // were dropped; with nothing to drop it is removed again.
    ylib::AtomicFile out;
    if (out.Create(ZELK_HOSTS_DENY_FILE) != 0) {
        YLIB_SET_ERR(YLIB_ERR_OPEN);
        return -1;
    }
    char *raw = nullptr;
    size_t cap = 0;
    ssize_t n;
    int dropped = 0;
    bool ok = true;
    std::string address;
    while (ok && (n = ::getline(&raw, &cap, in.Get())) > 0) {
        const std::string line(raw, static_cast<size_t>(n));
        // Only the presence of the key counts, not its value. Lines without an address are copied
        // unchanged.
        if (ylib::ftp::DenyLineAddress(line, address) &&
            YLIBCSzHashGetValue(*ppshAddrs, address.c_str()) != nullptr) {
            // Counts lines, not addresses: one address on two lines adds 2.
            ++dropped;
            continue;
        }
        if (!ylib::WriteAll(out.Stream(), line)) {
            YLIB_SET_ERR(YLIB_ERR_WRITE);
            syslog(LOG_ERR, "%s:%d fputs(szBuf, pfStreamOut) failed; [szBuf] == [%s]",
                   __FILE_NAME__, __LINE__, line.c_str());
            ok = false;
        }
    }
    std::free(raw);
    if (ok && std::ferror(in.Get())) {
        YLIB_SET_ERR(YLIB_ERR_READ);
        ok = false;
    }
    if (!ok)
        return -1;
    if (dropped == 0)
        return 0;
    // The replacement is given the old file's owner, group and permission bits; the mask strips
    // the file type from st_mode.
    const int rc = out.Commit(st.st_uid, st.st_gid, st.st_mode & 07777);
    if (rc != 0) {
        YLIB_SET_ERR(rc);
        return -1;
    }
    return dropped;
}
