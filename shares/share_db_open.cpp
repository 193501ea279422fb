#include "shares/internal/share_set_batch.h"
#include "zelk_share.h"

extern "C" PZELKSHAREDB ZELKShareDBOpen(void)
{
    // A batch of share changes holds the table open for all of them.
    auto *const batch = zelk::share::set::ShareSetBatch::Current();
    if (batch != nullptr && batch->Holds())
        return batch->BorrowDb();
    PZELKSHAREDB db = nullptr;
    if (ShareDBOpenFile(&db, ZELK_SHARE_DB_PATH) < 0)
        return nullptr;
    // A stale or replaced file is rebuilt or reopened in place; the handle
    // stays usable whatever the check says.
    (void)ZELKShareDBCheckAndRebuild(&db);
    return db;
}
