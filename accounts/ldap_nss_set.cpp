/*
 * Adds a service to, or removes it from, the line of one database in the name service switch file.
 * The file is first restored from its default if it is not there, then the database's line is
 * read, edited in memory and written back whole. A request that would change nothing returns 0
 * without writing.
 */
#include <cstring>
#include <string>
#include <string_view>
#include <sys/stat.h>

#include "core/internal/log.h"
#include "ylib_file.h"
#include "ylib_proc.h"
#include "zelk_ldap.h"

namespace {

bool NssIsBlank(char c) { return c == ' ' || c == '\t'; }

// The line without the first blank-separated word (after the "db:"
// pattern) that equals the service, with the blank before it (or after it,
// when it stands first). false when no whole word equals it.
bool NssRemoveWord(const std::string &line, size_t from, std::string_view service,
                   std::string &out)
{
    // The scan starts after the colon, so the database name itself can never be taken for a
    // service.
    size_t pos = from;
    while (pos < line.size()) {
        while (pos < line.size() && NssIsBlank(line[pos]))
            ++pos;
        size_t end = pos;
        while (end < line.size() && !NssIsBlank(line[end]))
            ++end;
        if (end > pos && std::string_view(line).substr(pos, end - pos) == service) {
            size_t cutFrom = pos;
            size_t cutTo = end;
            // With from = 7, "passwd: files ldap" has "ldap" at 14 to 18; the cut starts at 13 and
            // leaves "passwd: files". In "passwd:ldap files" no blank precedes the word, so the
            // cut runs from 7 to 12 and leaves "passwd:files".
            if (cutFrom > from && NssIsBlank(line[cutFrom - 1]))
                --cutFrom;
            else if (cutTo < line.size())
                ++cutTo;
            out = line.substr(0, cutFrom) + line.substr(cutTo);
            return true;
        }
        pos = end;
    }
    return false;
}

}  // namespace

extern "C" int ZELKLDAPNssSet(const char *szDatabase, const char *szService, int blAdd)
{
    YLIB_CHECK_ARG(((void *)0) != szDatabase, -1);
    YLIB_CHECK_ARG(NULL != szService, -1);
    struct stat st {};
    // A directory or other non-regular file at this path also counts as missing.
    if (stat(ZELK_NSSWITCH_CONF, &st) != 0 || !S_ISREG(st.st_mode)) {
        YLOG_ERR("File %s is not found, trying to copy from %s", ZELK_NSSWITCH_CONF,
                 ZELK_NSSWITCH_DEFAULT);
        char *const argv[] = {const_cast<char *>("cp"), const_cast<char *>(ZELK_NSSWITCH_DEFAULT),
                              const_cast<char *>(ZELK_NSSWITCH_CONF), nullptr};
        if (YLIBCProcExecArgv("/bin/cp", argv, 1) != 0) {
            YLOG_ERR("File %s is not found", ZELK_NSSWITCH_DEFAULT);
            YLIB_SET_ERR(YLIB_ERR_NOT_EXIST);
            return -1;
        }
    }
    const std::string pattern = std::string(szDatabase) + ":";
    char buf[1024] = {};
    const int r = YLIBCFileGetLine(ZELK_NSSWITCH_CONF, pattern.c_str(), buf, sizeof buf,
                                   YLIB_FILE_MATCH_HEAD);
    if (r < 0) {
        YLIB_SET_ERR(YLIB_ERR_BAD_FORMAT);
        return -1;
    }
    if (r == 0)
        return 0;  // no line for this database: nothing to change
    const std::string line(buf);
    std::string newLine;
    // This match can also hit part of a longer word, which is why removal looks for the whole word
    // again.
    const bool present = YLIBCFileLineMatch(buf, szService, 0) == 1;
    // A blAdd other than 0 or 1 falls through to the last branch and changes nothing.
    if (blAdd == 1 && !present) {
        newLine = line + " " + szService;
    } else if (blAdd == 0 && present) {
        if (!NssRemoveWord(line, pattern.size(), szService, newLine))
            return 0;  // only inside another word, such as "bind" in "winbind"
    } else {
        return 0;
    }
    if (YLIBCFileSetLine(ZELK_NSSWITCH_CONF, pattern.c_str(), newLine.c_str(),
                         YLIB_FILE_MATCH_HEAD) != 1)
        return -1;
    return 0;
}
