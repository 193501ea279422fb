/*
 * Walks /proc once, reads the stat and cmdline of each numeric folder, and builds from them the
 * names that NameMatches judges without touching the system itself. Those names are views into two
 * strings that FindByName refills for every process, so they hold only for the current round. A
 * process whose files can no longer be opened is skipped, which makes the result a snapshot.
 */
#include "core/internal/proc_table.h"

#include <cctype>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>

namespace ylib::proc_table {
namespace {

// Whole content of a small /proc file (bounded: only the start matters).
bool ReadSmall(const std::string &path, std::string &out)
{
    out.clear();
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buf[4096];
    ssize_t n;
    // The size is tested before each read, so out can end somewhat above 8192 bytes. A read error
    // ends the loop as end of file does, and the caller still gets true.
    while (out.size() < 8192 && (n = read(fd, buf, sizeof buf)) > 0)
        out.append(buf, static_cast<std::size_t>(n));
    close(fd);
    return true;
}

bool AllDigits(const char *s)
{
    if (!*s)
        return false;
    for (; *s; ++s)
        if (!isdigit(static_cast<unsigned char>(*s)))
            return false;
    return true;
}

std::string_view BaseName(std::string_view path)
{
    if (auto slash = path.rfind('/'); slash != std::string_view::npos)
        path.remove_prefix(slash + 1);
    return path;
}

} // namespace

bool NameMatches(const ProcessNames &names, std::string_view name)
{
    if (name.empty())
        return false;
    if (names.comm == name)
        return true;
    // For comm "kthreadd" (8 bytes) the name "[kthreadd]" has 10, so the brackets are the only
    // extra bytes allowed.
    if (names.kernelThread) {
        return name.size() == names.comm.size() + 2 && name.front() == '[' &&
               name.back() == ']' && name.substr(1, names.comm.size()) == names.comm;
    }
    if (names.argv0.empty())
        return false;
    if (names.argv0 == name || BaseName(names.argv0) == name)
        return true;
    // The kernel's name is cut to 15 bytes; a script's file name begins with it.
    const std::string_view script = BaseName(names.argv1);
    // Keeps an ordinary argument from counting as a script: "vi /tmp/notes" has comm "vi", which
    // "notes" does not begin with. An empty comm would be a prefix of everything, hence its own
    // test.
    if (names.argv1.empty() || names.comm.empty() || script.substr(0, names.comm.size()) != names.comm)
        return false;
    return names.argv1 == name || script == name;
}

bool FindByName(std::string_view name, std::vector<pid_t> &pids)
{
    pids.clear();
    std::unique_ptr<DIR, int (*)(DIR *)> dir(opendir("/proc"), closedir);
    if (!dir)
        return false;
    std::string stat, cmdline;
    while (struct dirent *e = readdir(dir.get())) {
        if (!AllDigits(e->d_name))
            continue;
        const std::string base = std::string("/proc/") + e->d_name;
        // "pid (comm) state ...": comm may hold blanks and parentheses, so it
        // runs to the last ")".
        if (!ReadSmall(base + "/stat", stat))
            continue; // ended meanwhile
        auto open = stat.find('(');
        auto close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close < open ||
            close + 2 >= stat.size())
            continue;
        char state = stat[close + 2];
        if (state == 'Z' || state == 'X')
            continue; // ended, only waiting to be collected
        if (!ReadSmall(base + "/cmdline", cmdline))
            continue;
        ProcessNames names;
        names.comm = std::string_view(stat).substr(open + 1, close - open - 1);
        names.kernelThread = cmdline.empty();
        names.argv0 = std::string_view(cmdline.c_str());
        // Steps over the null byte after argv0: in "sh\0x.sh\0" argv1 starts at index 3. With
        // "sh\0" alone 3 < 3 fails and argv1 stays empty.
        if (names.argv0.size() + 1 < cmdline.size())
            names.argv1 = std::string_view(cmdline.c_str() + names.argv0.size() + 1);
        if (NameMatches(names, name))
            pids.push_back(static_cast<pid_t>(atoi(e->d_name)));
    }
    return true;
}

} // namespace ylib::proc_table
