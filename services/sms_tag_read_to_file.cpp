/*
 * Copies the subject text of one SMS template section into a file of its own. The template is
 * looked up by language and folder, scanned for the tag, and the result is written in one go at
 * the end, so a missing section leaves the output file alone.
 */
#include <cerrno>
#include <cstring>

#include "core/internal/log.h"
#include "services/internal/notify.h"
#include "zelk_notify.h"

int ZELKSmsTagReadToFile(const char *szLang, const char *szTag, const char *szOutPath,
                         const char *szTemplateFolder)
{
    using namespace ylib::notify;
    if (szLang == nullptr || szTag == nullptr || szOutPath == nullptr) {
        YLOG_ERR("Bad parameter.");
        return -1;
    }
    const auto path = TemplatePath(Reader::Sms, szLang, szTemplateFolder);
    // No open has been tried yet, so errno says nothing; ENOENT is given by hand.
    if (!path) {
        YLOG_ERR("Failed to open %s. (%s)", "template", std::strerror(ENOENT));
        return -1;
    }
    std::string text;
    const Scan scan = ForEachSectionLine(path->c_str(), szTag, [&](const std::string &l) {
        // "Subject: " is 9 characters long: "Subject: Disk full" yields "Disk full". Several such
        // lines are joined, and a section with none writes an empty text.
        const std::size_t at = l.find("Subject: ");
        if (at != std::string::npos)
            text += l.substr(at + 9);
        return true;
    });
    if (scan == Scan::OpenFailed) {
        YLOG_ERR("Failed to open %s. (%s)", path->c_str(), std::strerror(errno));
        return -1;
    }
    if (scan != Scan::Found)
        return -1;
    if (!WriteWhole(szOutPath, text)) {
        YLOG_ERR("Failed to write [%s] to file. (%s)", szTag, std::strerror(errno));
        return -1;
    }
    return 0;
}
