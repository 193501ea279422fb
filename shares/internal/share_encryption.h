// The actions of the shared-folder encryption behind its one entry point:
// key files wrapped by the eCryptfs tools, the mount and unmount of the
// plain view, the export and the clean-up.
#pragma once

#include <string>

#include "zelk_share.h"

namespace zelk::share::enc {

// Each takes a request whose name the entry point has checked; 0; -1 with
// the error state set.
int Lock(ZELKSHAREENC &req);
int Unlock(ZELKSHAREENC &req);
int KeySave(ZELKSHAREENC &req);
int KeyVerify(ZELKSHAREENC &req);
int KeyExport(ZELKSHAREENC &req);
int KeyRename(ZELKSHAREENC &req);
int CleanUp(ZELKSHAREENC &req);

// The key file of a share name ("%s/%s" below the key folder).
std::string KeyFilePath(const char *szName);

}  // namespace zelk::share::enc
