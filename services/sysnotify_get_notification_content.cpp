/*
 * Reads the subject and body stored under one tag of a template file and copies them into the
 * caller's buffers.
 */
#include <cstring>
#include <syslog.h>

#include "core/internal/log.h"
#include "services/internal/notify.h"
#include "zelk_notify.h"

int ZELKSysNotifyGetNotificationContent(const char *szPath, const char *szTag, char *szSubject,
                                        int cbSubject, char *szBody, int cbBody)
{
    if (szPath == nullptr || szTag == nullptr) {
        syslog(LOG_ERR, "%s (%d) bad parameter.", __FILE_NAME__, __LINE__);
        return -1;
    }
    bool haveSubject = false;
    std::string subject, body;
    const auto scan = ylib::notify::ForEachSectionLine(szPath, szTag, [&](const std::string &l) {
        if (l.find("Subject: ") != std::string::npos) {
            std::string line = l;
            TrimTail(line.data());
            // TrimTail only writes NULs into the string, so its length is set again here.
            // "Subject: Disk full\r\n" becomes 18 characters, and the subject is "Disk full".
            line.resize(std::strlen(line.c_str()));
            // The subject line is written with "Subject: " at its start.
            subject = line.size() > 9 ? line.substr(9) : std::string();
            haveSubject = true;
        } else if (haveSubject) {
            // Body lines keep their line ends; lines ahead of the subject are dropped.
            body += l;
        }
        return true;
    });
    if (scan != ylib::notify::Scan::Found)
        return -1;
    // A section without a subject still returns 0, with both buffers untouched.
    if (haveSubject) {
        ylib::notify::CopyOut(subject, szSubject, cbSubject);
        ylib::notify::CopyOut(body, szBody, cbBody);
    }
    return 0;
}
