/*
 * Runs exportfs over all exports and picks the client and path pairs out of its verbose output,
 * keeping status and raw text as well.
 */
#include "testing/support/nfs_tools.h"

#include <sstream>

#include "testing/support/fixture.h"

namespace ylib_testing::nfs {

std::string exportfsPath()
{
    return YLIB_EXPORTFS;
}

ExportfsResult exportAll()
{
    makeDir("/var/lib/nfs");
    const RunResult ran = run({exportfsPath(), "-r", "-v"});
    ExportfsResult result;
    result.status = ran.status;
    result.output = ran.out + ran.err;
    // The added newline keeps an unterminated last stdout line from merging with stderr.
    std::istringstream lines(ran.out + "\n" + ran.err);
    const std::string prefix = "exporting ";
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(prefix, 0) != 0)
            continue;
        const std::string pair = line.substr(prefix.size());
        // Splits at the first colon: "exporting *:/srv" gives "*" and "/srv".
        const std::size_t colon = pair.find(':');
        if (colon != std::string::npos)
            result.exported.emplace_back(pair.substr(0, colon), pair.substr(colon + 1));
    }
    return result;
}

}  // namespace ylib_testing::nfs
