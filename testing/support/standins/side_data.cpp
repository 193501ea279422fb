#include "testing/support/standins/side_data.h"

#include <fstream>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include "testing/preload/control.h"
#include "testing/support/root/fixture.h"

namespace ylib_testing {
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

// The stand-in's entry of the file, as it names it.
std::string entryOf(const std::string &path)
{
    // The name is device and inode, such as "2049.42", so hard links share one entry and a rename
    // within the file system keeps it. stat follows symbolic links, so a link leads to its
    // target's entry.
    const struct stat st = statOf(path);
    return std::string(ZELK_STANDIN_DOS) + "/" + std::to_string(st.st_dev) + "." +
           std::to_string(st.st_ino);
}

void setDosAttributes(const std::string &path, uint32_t attributes, int64_t createTime)
{
    const std::string entry = entryOf(path);
    makeDir(ZELK_STANDIN_DOS);
    writeFile(entry, std::to_string(attributes) + " " + std::to_string(createTime) + "\n");
}

uint32_t dosAttributes(const std::string &path)
{
    std::ifstream in(entryOf(path));
    unsigned long long attributes = 0;
    // A missing or unreadable entry leaves the stream failed, which gives 0, the same as stored
    // attributes of 0.
    return in >> attributes ? static_cast<uint32_t>(attributes) : 0;
}

int64_t dosCreateTime(const std::string &path)
{
    std::ifstream in(entryOf(path));
    unsigned long long attributes = 0;
    long long createTime = 0;
    return in >> attributes >> createTime ? createTime : 0;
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
        // The count marks where a call ends, which the NULs alone could not show: "2", "a" and an
        // empty string are read as one call with the arguments "a" and "".
        std::vector<std::string> args(std::stoul(count));
        for (std::string &arg : args)
            std::getline(in, arg, '\0');
        calls.push_back(std::move(args));
    }
    return calls;
}

} // namespace ylib_testing
