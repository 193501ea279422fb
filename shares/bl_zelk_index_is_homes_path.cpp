/*
 * Decides from the text alone whether the component after the volume is "homes", in either letter
 * case.
 */
#include <string_view>
#include <strings.h>

#include "zelk_index.h"

extern "C" int BlZELKIndexIsHomesPath(const char *szPath)
{
    if (szPath == nullptr)
        return 0;
    std::string_view path(szPath);
    if (!path.starts_with("/volume"))
        return 0;
    // The component after the volume's folder: "/volume1/homes/..." gives "homes".
    const size_t slash = path.find('/', 1);
    if (slash == std::string_view::npos)
        return 0;
    std::string_view second = path.substr(slash + 1);
    // Without another slash, find gives npos and substr keeps it all, so "/volume1/homes" matches
    // too.
    second = second.substr(0, second.find('/'));
    return second.size() == 5 && strncasecmp(second.data(), "homes", 5) == 0 ? 1 : 0;
}
