/*
 * Releases what an SFTP configuration struct owns and zeroes it, so that a second call finds
 * nothing to free.
 */
#include <cstdlib>
#include <cstring>

#include "zelk_ftputil.h"

void ZELKSFTPConfigFree(PZELKSFTPCONFIG pConfig)
{
    if (pConfig == nullptr)
        return;
    std::free(pConfig->pszAnonymousRoot);
    if (pConfig->pslChrootUser != nullptr)
        YLIBCSzListFree(pConfig->pslChrootUser);
    std::memset(pConfig, 0, sizeof *pConfig);
}
