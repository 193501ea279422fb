#include <fcntl.h>
#include <string>

#include "core/internal/fd.h"
#include "core/internal/tree_walk.h"
#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"

// The photo share is written by its users, who can turn any folder in it
// into a link while the step runs: the walk reaches every side folder and
// everything in it by descriptor and never follows a link, so root gives
// 0777 to nothing outside the share.
extern "C" int UpdatePhotoEadirPrivilege(void)
{
    // The service link itself is root's: it is followed to the share.
    const ylib::UniqueFd share(open("/var/services/photo/", ylib::tree::kFolderOpen & ~O_NOFOLLOW));
    if (!share.Valid()) return -1;
    const bool walked = ylib::tree::ForEachFolderAt(
        share.Get(), "/var/services/photo", [](const ylib::tree::Folder &folder) {
            if (folder.name != "@eaDir") return true;
            // What cannot be changed is passed over, as the side folders'
            // own chmod did.
            ylib::tree::ChangeModesAt(folder.fd, folder.path, 0777);
            return false;  // everything below was changed just now
        });
    if (!walked) return -1;
    STEP_LOG("%s", "UpdatePhotoEadirPrivilege");
    return 0;
}
