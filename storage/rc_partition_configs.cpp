#include "zelk_partition.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/internal/program_reader.h"

namespace {

constexpr std::size_t kCommandMax = 64; // the tool's command line always fit in this
constexpr std::size_t kSfdiskLineMax = 256;

bool IsFieldBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The first five fields of the line, each a run of characters up to a blank
// or a tab, counted from the first character (a leading blank makes the
// first field empty). Every one of them must be followed by a blank or a
// tab: the tool's line goes on with the system name.
bool FiveFields(const std::string &line, std::vector<std::string> &fields)
{
    fields.clear();
    std::size_t pos = 0;
    while (fields.size() < 5) {
        std::size_t end = pos;
        while (end < line.size() && !IsFieldBlank(line[end]) && line[end] != '\n')
            ++end;
        if (end >= line.size() || !IsFieldBlank(line[end]))
            return false;
        fields.push_back(line.substr(pos, end - pos));
        pos = end;
        while (pos < line.size() && IsFieldBlank(line[pos]))
            ++pos;
    }
    return true;
}

// A field read as a whole number of the base; false when it is not one.
bool Unsigned(const std::string &text, int base, unsigned long long max, unsigned long long &out)
{
    if (text.empty() || !isxdigit(static_cast<unsigned char>(text[0])))
        return false;
    errno = 0;
    char *end = nullptr;
    out = strtoull(text.c_str(), &end, base);
    return errno == 0 && *end == '\0' && out <= max;
}

bool Signed(const std::string &text, long long &out)
{
    if (text.empty() || !(isdigit(static_cast<unsigned char>(text[0])) || text[0] == '-'))
        return false;
    errno = 0;
    char *end = nullptr;
    out = strtoll(text.c_str(), &end, 10);
    return errno == 0 && end != text.c_str() && *end == '\0';
}

} // namespace

extern "C" long long RCPartitionConfigs(int n, const char *szDisk, unsigned long long *pullStart,
                                        unsigned int *puId)
{
    if (n <= 0 || !szDisk)
        return -1;
    std::string_view disk(szDisk);
    if (disk.substr(0, 5) == "/dev/")
        disk.remove_prefix(5);
    const std::string device = "/dev/" + std::string(disk);
    const std::string number = "-N" + std::to_string(n);
    // A command too long for the tool's line would have named another disk:
    // refuse it instead of cutting it.
    const std::string shown = "/sbin/sfdisk -l -uS " + number + " " + device + " 2>/dev/null";
    if (shown.size() >= kCommandMax)
        return -1;

    // Started directly: the disk name never passes through a shell.
    ylib::child::ProgramReader sfdisk({"/sbin/sfdisk", "-l", "-uS", number, device});
    if (!sfdisk.Stream())
        return -1;
    std::string line;
    std::vector<std::string> fields;
    long long size = -1;
    unsigned long long start = 0, id = 0;
    long long count = 0;
    if (sfdisk.ReadLine(line, kSfdiskLineMax) && FiveFields(line, fields) &&
        Unsigned(fields[1], 10, ~0ULL, start) && Signed(fields[3], count) &&
        Unsigned(fields[4], 16, 0xFFFFFFFFULL, id)) {
        if (pullStart)
            *pullStart = start;
        if (puId)
            *puId = static_cast<unsigned int>(id);
        size = count;
    }
    sfdisk.Close();
    return size;
}
