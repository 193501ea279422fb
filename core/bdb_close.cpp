#include <unistd.h>

#include "core/internal/bdb_io.h"
#include "core/internal/kernel_calls.h"
#include "core/internal/log.h"

namespace {

// Berkeley DB 1.85 writes the tree back when it closes, and a close whose
// write fails keeps the descriptor and every page. So the tree is written
// first; when that fails the changes are lost anyway, and the library's
// descriptor is pointed at an anonymous memory file (seekable, unlike
// /dev/null) so that its close can finish and free what it holds.
int write_and_close(PYLIBBDB pDb)
{
    db185 *const db = pDb->db;
    int r = 0;
    if (db->sync(db, 0) == 0) {
        if (ylib::bdb::HandleOf(pDb).changed)
            ylib::bdb::MarkWrittenSound(pDb);
    } else {
        ylib::bdb::fail(ylib::bdb::Op::Close, "close", __FILE_NAME__, __LINE__);
        r = -1;
        const int fd = db->fd(db);
        const ylib::UniqueFd discard = ylib::MemoryFile("ylib-bdb-discard");
        if (fd >= 0 && discard.Valid())
            dup2(discard.Get(), fd);
    }
    if (db->close(db) != 0 && r == 0) {
        ylib::bdb::fail(ylib::bdb::Op::Close, "close", __FILE_NAME__, __LINE__);
        r = -1;
    }
    return r;
}

}  // namespace

extern "C" int YLIBCBdbClose(PYLIBBDB pDb)
{
    if (pDb == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const int r = pDb->db != nullptr ? write_and_close(pDb) : 0;
    delete &ylib::bdb::HandleOf(pDb);
    return r;
}
