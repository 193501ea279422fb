/*
 * Runs the built exportfs and turns its verbose output into (client, path) pairs. Both exportAll
 * forms make the state folder first and share one parser; the second puts another file in place of
 * /etc/exports for that one run.
 */
#include "testing/support/standins/nfs_tools.h"

#include <sstream>

#include "testing/support/root/fixture.h"

namespace ylib_testing {

std::string exportfsPath()
{
    return YLIB_EXPORTFS;
}

namespace {

ExportfsResult exportsOf(const RunResult &ran)
{
    ExportfsResult result;
    result.status = ran.status;
    result.output = ran.out + ran.err;
    // The added newline keeps an unfinished last line of the output from merging with the first
    // error line.
    std::istringstream lines(ran.out + "\n" + ran.err);
    const std::string prefix = "exporting ";
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(prefix, 0) != 0)
            continue;
        const std::string pair = line.substr(prefix.size());
        // Splits at the first colon, so "*:/a:b" gives client "*" and path "/a:b".
        const std::size_t colon = pair.find(':');
        if (colon != std::string::npos)
            result.exported.emplace_back(pair.substr(0, colon), pair.substr(colon + 1));
    }
    return result;
}

}  // namespace

ExportfsResult exportAll()
{
    makeDir("/var/lib/nfs");
    return exportsOf(run({exportfsPath(), "-r", "-v"}));
}

ExportfsResult exportAll(const std::string &file)
{
    makeDir("/var/lib/nfs");
    // After "sh -c" and the script, the next arguments become $0 and $1, so neither path needs
    // shell quoting. The bind mount ends with the namespace of this process.
    return exportsOf(run({"unshare", "-m", "sh", "-c",
                          "mount --bind \"$0\" /etc/exports && exec \"$1\" -r -v", file,
                          exportfsPath()}));
}

}  // namespace ylib_testing
