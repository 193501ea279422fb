#include "testing/support/side_data.h"

#include <fstream>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include "testing/preload/control.h"
#include "testing/support/fixture.h"

namespace ylib_testing::side_data {
namespace {

const char kAclRecord[] = ZELK_STANDIN_DIR "/acltool.calls";

struct stat statOf(const std::string &path)
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        throw FixtureError("no file to give DOS attributes: " + path);
    return st;
}

} // namespace

void setDosAttributes(const std::string &path, uint32_t attributes, int64_t createTime)
{
    const struct stat st = statOf(path);
    // The trailing space ends the inode number, so the key "8 12 " does not match a line that
    // starts "8 123 ".
    const std::string key = std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) + " ";
    std::string kept;
    {
        // A missing record reads as no lines, and the block closes the stream before the same file
        // is rewritten.
        std::ifstream in(ZELK_STANDIN_DOS);
        for (std::string line; std::getline(in, line);)
            if (line.rfind(key, 0) != 0)
                kept += line + "\n";
    }
    kept += key + std::to_string(attributes) + " " + std::to_string(createTime) + "\n";
    writeFile(ZELK_STANDIN_DOS, kept);
}

uint32_t dosAttributes(const std::string &path)
{
    const struct stat st = statOf(path);
    std::ifstream in(ZELK_STANDIN_DOS);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        unsigned long long dev = 0, ino = 0, attributes = 0;
        if (fields >> dev >> ino >> attributes && dev == st.st_dev && ino == st.st_ino)
            return static_cast<uint32_t>(attributes);
    }
    return 0;
}

AclTool::AclTool()
{
    // Each call: its argument count, then every argument, each ended by a
    // NUL, which no argument can hold. The tool's callers wait for it, so
    // calls never overlap.
    StandinProgram("/usr/zelk/bin/zelkacltool",
                   std::string("{ printf '%d\\0' $#; for a in \"$@\"; do printf '%s\\0' \"$a\"; "
                               "done; } >> ") +
                       kAclRecord + "\nexit 0\n");
}

std::vector<std::vector<std::string>> AclTool::calls() const
{
    std::ifstream in(kAclRecord, std::ios::binary);
    std::vector<std::vector<std::string>> calls;
    for (std::string count; std::getline(in, count, '\0');) {
        // A record "2\0a\0b\0" gives count 2 and then a and b; the count keeps empty arguments and
        // tells where the next call starts.
        std::vector<std::string> args(std::stoul(count));
        for (std::string &arg : args)
            std::getline(in, arg, '\0');
        calls.push_back(std::move(args));
    }
    return calls;
}

} // namespace ylib_testing::side_data
