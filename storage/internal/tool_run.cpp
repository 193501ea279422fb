/*
 * Starts external programs through the spawn helpers, reducing the outcome to one int, and vets
 * the names and paths meant as arguments. The path check cuts a path at its slashes and puts the
 * components through the name check.
 */
#include "storage/internal/tool_run.h"

#include "core/internal/spawn.h"

namespace ylib::tool {

int Run(const std::vector<std::string> &argv)
{
    return spawn::RunAndWait(argv).Exit();
}

int RunWithInput(const std::vector<std::string> &argv, std::string_view input)
{
    spawn::Command cmd;
    cmd.argv = argv;
    cmd.input = input;
    return spawn::Run(cmd).Exit();
}

bool IsVolumeName(std::string_view name)
{
    if (name.empty() || name == "." || name == ".." || name.front() == '-')
        return false;
    for (const char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '+' || c == '.';
        if (!plain)
            return false;
    }
    return true;
}

bool IsDevicePath(std::string_view path)
{
    constexpr std::string_view prefix = "/dev/";
    if (path.substr(0, prefix.size()) != prefix)
        return false;
    std::string_view rest = path.substr(prefix.size());
    if (rest.empty())
        return false;
    while (true) {
        const std::size_t slash = rest.find('/');
        // "/dev/vg1/data" is checked as "vg1", then "data". A doubled or trailing slash leaves an
        // empty component, which IsVolumeName refuses.
        if (!IsVolumeName(rest.substr(0, slash)))
            return false;
        if (slash == std::string_view::npos)
            return true;
        rest = rest.substr(slash + 1);
    }
}

std::string_view TrimBlanks(std::string_view text)
{
    constexpr std::string_view blanks = " \t\r\n";
    const std::size_t first = text.find_first_not_of(blanks);
    // Text of blanks alone ends here; below, both positions are known to exist, so a single
    // character gives length 1.
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

} // namespace ylib::tool
