/*
 * Finds the share that holds a path, requires it to be "homes", and splits what follows into the
 * user and the inner folder. With folder "photo", "/volume1/homes/u1/photo/x" gives 1 and the user
 * "u1".
 */
#include <cstring>
#include <string_view>

#include "core/internal/log.h"
#include "shares/share_db.h"
#include "zelk_index.h"
#include "zelk_share.h"

extern "C" int BlZELKIndexIsPersonalFolder(const char *szPath, const char *szFolder, char *szUser,
                                           int cbUser)
{
    if (szPath == nullptr || szFolder == nullptr || szFolder[0] == '\0')
        return 0;
    PZELKSHARE share = nullptr;
    if (ZELKShareGetByAttrStr(szPath, ZELK_SHARE_ATTR_PATH, &share) != 0) {
        ZELKShareFree(share);
        return 0;
    }
    const zelk::share::ShareBlock owner(share);
    if (std::strcmp(share->szName, "homes") != 0)
        return 0;
    // "<homes>/<user>/<more>": the user's folder and at least one character
    // inside it.
    std::string_view rest(szPath);
    rest.remove_prefix(std::strlen(share->szPath));
    if (!rest.starts_with('/'))
        return 0;
    rest.remove_prefix(1);
    const size_t slash = rest.find('/');
    // Refuses an empty user ("//x"), a user with nothing after it ("/u1") and a bare trailing
    // slash ("/u1/").
    if (slash == 0 || slash == std::string_view::npos || slash + 1 >= rest.size())
        return 0;
    const std::string_view user = rest.substr(0, slash);
    if (szUser != nullptr && cbUser > 0) {
        // An equal size is refused too, as the NUL needs a byte.
        if (user.size() >= static_cast<size_t>(cbUser)) {
            YLIB_SET_ERR(YLIB_ERR_BUFFER_SMALL);
            return 0;
        }
        std::memcpy(szUser, user.data(), user.size());
        // Written before the folder is compared, so szUser can be filled although the result is 0.
        szUser[user.size()] = '\0';
    }
    const std::string_view inside = rest.substr(slash + 1);
    const std::string_view folder(szFolder);
    if (!inside.starts_with(folder))
        return 0;
    // "photo" matches "photo" and "photo/a" but not "photos".
    return inside.size() == folder.size() || inside[folder.size()] == '/' ? 1 : 0;
}
