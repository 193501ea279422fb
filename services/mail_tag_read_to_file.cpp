/*
 * Copies one tag's section of the mail template to a file. The lines arrive one at a time, are
 * trimmed at the end and collected with a newline each; the output is written only after the
 * section was found.
 */
#include <cerrno>
#include <cstring>

#include "services/internal/notify.h"
#include "zelk_notify.h"

int ZELKMailTagReadToFile(const char *szLang, const char *szTag, const char *szOutPath,
                          const char *szTemplateFolder)
{
    using namespace ylib::notify;
    if (szTag == nullptr || szOutPath == nullptr) {
        NLOG_ERR("Bad parameter.");
        return -1;
    }
    const auto path = TemplatePath(Reader::Mail, szLang, szTemplateFolder);
    if (!path) {
        NLOG_ERR("Failed to open %s. (%s)", "template", std::strerror(ENOENT));
        return -1;
    }
    std::string section;
    const Scan scan = ForEachSectionLine(path->c_str(), szTag, [&](const std::string &l) {
        std::string line = l;
        ZELKMailTrimTail(line.data());
        // The trim works on the raw characters and cannot change line's size, so the text is taken
        // up to its terminator.
        section.append(line.c_str());
        section += '\n';
        return true;
    });
    if (scan == Scan::OpenFailed) {
        NLOG_ERR("Failed to open %s. (%s)", path->c_str(), std::strerror(errno));
        return -1;
    }
    if (scan != Scan::Found)
        return -1;
    if (!WriteWhole(szOutPath, section)) {
        NLOG_ERR("Failed to write [%s] to file. (%s)", szTag, std::strerror(errno));
        return -1;
    }
    return 0;
}
