/*
 * Copies a whole file, read through ReadAddressFile, into a heap block that the caller owns, and
 * returns its length in bytes. A missing file gives 0 with a null pointer, and a failure gives -1.
 * The block goes back through UPDTUnmapFile.
 */
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/file.h>

#include "updater/steps/internal/address_file.h"
#include "updt_steps.h"
#include "zelk_autoblock.h"

extern "C" long UPDTMapFile(const char *szPath, void **ppData)
{
    if (szPath == nullptr || ppData == nullptr)
        return -1;
    *ppData = nullptr;
    int fd = -1;
    std::string bytes;
    switch (updt::steps::ReadAddressFile(szPath, LOCK_SH | LOCK_NB, fd, bytes)) {
    case updt::steps::MapResult::kMissing:
        return 0;
    case updt::steps::MapResult::kFailed:
        return -1;
    case updt::steps::MapResult::kRead:
        break;
    }
    AutoBlockIFileClose(fd);
    // malloc(0) may return null, which would look like a failure here. An empty file therefore
    // gets one byte and returns 0 with a non-null pointer, unlike a missing file.
    void *copy = malloc(bytes.empty() ? 1 : bytes.size());
    if (copy == nullptr)
        return -1;
    memcpy(copy, bytes.data(), bytes.size());
    *ppData = copy;
    return static_cast<long>(bytes.size());
}
