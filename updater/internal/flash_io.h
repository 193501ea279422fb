// What the backup, the rewrite and the roll-back of the flash share: whole
// reads and writes of a chunk, the copy of one whole file or device into
// another, the rewrite's progress record and the backup folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <sys/types.h>
#include <syslog.h>

#include "core/internal/fd_io.h"
#include "core/internal/log.h"

// "%s:%d(%s) ...": source file, line and the name of the operation the
// line speaks for (in a lambda, __func__ would not be it).
#define UPDT_LOG_AS(op, fmt, ...)                                                                  \
    syslog(LOG_ERR, "%s:%d(%s) " fmt, __FILE_NAME__, __LINE__, op __VA_OPT__(, ) __VA_ARGS__)
#define UPDT_LOG_AT(fmt, ...) UPDT_LOG_AS(__func__, fmt __VA_OPT__(, ) __VA_ARGS__)

namespace updt {

// A device may hand over or take less than asked in one call; that is not
// its end (core/internal/fd_io.h).
using ylib::ReadFull;
using ylib::WriteFull;

// The image side of the rewrite and of its read-back: hands the first
// llLength bytes of the image to onChunk in pieces of at most cbChunk bytes
// (data, bytes, offset of the piece) and counts them in gullFlashDone; the
// progress record is written after the first piece and then after each piece
// that moves its percentage. 0; -1 when the image cannot be opened or
// read, when it ends before llLength bytes (that partition would lack part
// of what its directory entry promises), or when onChunk answers false.
// Failures of the image are logged on behalf of szOp.
using ImageChunkFn = std::function<bool(const char *pData, size_t cb, int64_t llOffset)>;
int WalkImage(const char *szOp, const char *szImage, int64_t llLength, size_t cbChunk,
              const ImageChunkFn &onChunk);

// Where CopyWhole writes: a new file of the backup folder (created 0600 or
// emptied; a link there is never followed; synced before it counts as
// written), or a flash device (written from its start, as it is).
enum class CopyTo { NewFile, Device };

// Copies everything `from` holds into `to` in chunks of cbChunk bytes. A
// failure is logged on behalf of szOp. With cbRoom, only the first cbRoom
// bytes are written: what `from` holds beyond them must be erased flash
// (0xFF), as in the backup of a partition that has shrunk since.
bool CopyWhole(const char *szOp, const std::string &from, const std::string &to, CopyTo kind,
               size_t cbChunk, uint64_t cbRoom = UINT64_MAX);

// The rewrite's progress record: P 60 + gullFlashDone x 40 / gullFlashTotal,
// never past 100, and P 60 while there is nothing to count.
void SetFlashProgress();

// "<patch directory>/b@ckup", or "" (logged) while the patch directory is
// not an absolute path: a relative one would remove or fill a folder of
// whatever directory the process happens to be in.
std::string BackupDir(const char *szOp);

// Removes the backup folder with rm -rf (its path one argument, no shell).
// The exit status of rm; -1 when it could not be run.
int RemoveBackupDir(const std::string &dir);

} // namespace updt
