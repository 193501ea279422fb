/*
 * Determines a system's maximum data alignment. With no arguments it runs the database server's
 * control tool and reads the first line of output. Otherwise the alignment entry under the root
 * folder is tried first and the platform table second. LeadingNumber screens both texts, so that
 * an unusable one becomes -1.
 */
#include "ylib_volume.h"

#include <cctype>
#include <cstdlib>
#include <string>

#include "core/internal/log.h"
#include "core/internal/program_reader.h"
#include "core/internal/system_info.h"

namespace {

const char *const kAlign8[] = {"ppc", "powerpc", "88f6281", "88f6282", "88f6180"};
const char kControlData[] = "/usr/zelk/pgsql/bin/pg_controldata";

// The decimal number a line begins with; -1 when it holds none, so that the
// platform table still gets its say.
int LeadingNumber(const std::string &text)
{
    // strtol alone would accept leading blanks and a sign; the text must start with a digit. The
    // cast matters because isdigit is undefined for negative char values.
    if (text.empty() || !isdigit(static_cast<unsigned char>(text[0])))
        return -1;
    long v = strtol(text.c_str(), nullptr, 10);
    // "8" gives 8, while "5000" exceeds the limit and gives -1.
    return v > 4096 ? -1 : static_cast<int>(v);
}

// The running system's database server tells its own alignment.
int RunningAlignment()
{
    // This joined text serves the log messages only; the tool is started from the separate
    // arguments below.
    const std::string shown = std::string(kControlData) + " --dump-alignment";
    ylib::child::ProgramReader tool({kControlData, "--dump-alignment"});
    if (!tool.Stream()) {
        YLOG_ERR("failed to popen [%s], errno=%m", shown.c_str());
        return -1;
    }
    std::string line;
    if (!tool.ReadLine(line, 64)) {
        YLOG_ERR("failed to fgets contents from [%s], errno=%m", shown.c_str());
        return -1;
    }
    return LeadingNumber(line);
}

} // namespace

extern "C" int ZELKSystemMaxAlignGet(const char *szRoot, const char *szPlatform)
{
    if (!szRoot && !szPlatform)
        return RunningAlignment();
    int result = -1;
    if (szRoot) {
        if (auto text = ylib::sysinfo::ReadRootFile(szRoot, "pgsql_alignment", "alignment"))
            result = LeadingNumber(*text);
    }
    // "88f6281" is listed and gives 8; a name not in the table gives 4.
    if (result < 0 && szPlatform)
        result = ylib::sysinfo::PlatformIn(szPlatform, kAlign8, std::size(kAlign8)) ? 8 : 4;
    return result;
}
