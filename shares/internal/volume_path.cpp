#include "shares/volume_path.h"

#include <cerrno>
#include <string>
#include <sys/stat.h>

namespace zelk::share {

namespace {

constexpr std::string_view kVolume = "/volume";

// Components of a normalised volume path; 0 for any other path.
int NormalComponents(std::string_view path)
{
    if (!path.starts_with(kVolume))
        return 0;
    for (const char c : path)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return 0;
    std::string_view rest = path.substr(1);
    int components = 0;
    while (true) {
        const std::size_t slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        if (part.empty() || part == "." || part == "..")
            return 0;
        // The volume itself: "/volume" alone names no volume.
        if (components == 0 && part.size() == kVolume.size() - 1)
            return 0;
        ++components;
        if (slash == std::string_view::npos)
            break;
        rest = rest.substr(slash + 1);
    }
    return components >= 2 ? components : 0;
}

// A folder that is there, or nothing there yet (a share's folder may be
// made after its settings).
bool FolderOrMissing(const std::string &path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return errno == ENOENT;
    return S_ISDIR(st.st_mode);
}

}  // namespace

bool IsNormalVolumePath(std::string_view path)
{
    return NormalComponents(path) != 0;
}

bool IsShareFolderPath(std::string_view path)
{
    if (NormalComponents(path) != 2)
        return false;
    const std::string whole(path);
    return FolderOrMissing(whole.substr(0, whole.rfind('/'))) && FolderOrMissing(whole);
}

}  // namespace zelk::share
