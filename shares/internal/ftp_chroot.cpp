/*
 * Rebuilds the FTP chroot list, a file with one name a line. RewriteChroot filters the old lines
 * through ChrootName and the caller's keep(), adds new names and replaces the list only once
 * everything is written. NamesFitLines belongs before it, since the rewrite does not test the
 * names it adds.
 */
#include "shares/internal/ftp_chroot.h"

#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "core/internal/atomic_file.h"
#include "core/internal/log.h"
#include "zelk_ftputil.h"

namespace ylib::ftp {

bool ChrootName(const char *szLine, std::string &name)
{
    // Cuts at the first line end byte: "bob\r\n" gives "bob", and "\n" gives "" and false.
    name.assign(szLine, std::strcspn(szLine, "\r\n"));
    return !name.empty() && name[0] != '#';
}

bool NamesFitLines(const YLIBSZLIST *pslNames)
{
    for (int i = 0; i < pslNames->nItem; ++i) {
        const char *name = YLIBCSzListGet(pslNames, i);
        if (name != nullptr && std::strpbrk(name, "\r\n") != nullptr)
            return false;
    }
    return true;
}

int RewriteChroot(FILE *fpOld, const std::function<bool(const std::string &)> &keep,
                  const YLIBSZLIST *pslAppend)
{
    // Owner and mode come from the open file itself, to be handed to the replacement in Commit.
    struct stat st {};
    if (::fstat(::fileno(fpOld), &st) != 0) {
        YLIB_SET_ERR(YLIB_ERR_STAT);
        return -1;
    }
    ylib::AtomicFile out;
    if (out.Create(ZELK_FTP_CHROOT_FILE) != 0) {
        YLIB_SET_ERR(YLIB_ERR_OPEN);
        return -1;
    }
    char *line = nullptr;
    size_t cap = 0;
    bool ok = true;
    std::string name;
    while (ok && ::getline(&line, &cap, fpOld) > 0)
        if (ChrootName(line, name) && keep(name))
            ok = ylib::WriteAll(out.Stream(), name + "\n");
    std::free(line);
    // getline ends the same way at the end of the file and on a read error; ferror tells them
    // apart.
    const bool readFailed = std::ferror(fpOld) != 0;
    for (int i = 0; ok && pslAppend != nullptr && i < pslAppend->nItem; ++i)
        ok = ylib::WriteAll(out.Stream(), std::string(YLIBCSzListGet(pslAppend, i)) + "\n");
    if (!ok || readFailed) {
        // A list cut short by a read error would lose names.
        YLIB_SET_ERR(readFailed ? YLIB_ERR_READ : YLIB_ERR_WRITE);
        return -1;
    }
    const int rc = out.Commit(st.st_uid, st.st_gid, st.st_mode & 07777);
    if (rc != 0) {
        YLIB_SET_ERR(rc);
        return -1;
    }
    return 0;
}

} // namespace ylib::ftp
