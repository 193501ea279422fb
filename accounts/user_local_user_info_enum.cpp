/*
 * Builds a linked list of the local users in the order the name table is walked and returns their
 * number, or -1 with *ppHead left null.
 */
#include <cstdlib>
#include <cstring>

#include "accounts/internal/user_lookup.h"
#include "core/internal/log.h"
#include "zelk_user.h"

extern "C" int ZELKLocalUserInfoEnum(PZELKLOCALUSERINFO *ppHead)
{
    namespace zu = zelk::user;
    if (ppHead == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    *ppHead = nullptr;
    // The nodes are plain heap blocks: ZELKLocalUserInfoFree releases them.
    ZELKLOCALUSERINFO head{};
    // Starting the tail at a stack node lets the first user be appended like the others; head
    // itself is never handed out.
    ZELKLOCALUSERINFO *tail = &head;
    int count = 0;
    const int result = zu::ReadUserDb([&](PZELKUSERDB db) {
        return zu::WalkNameTable(db, ZELK_USER_TYPE_LOCAL, [&](const zu::NameRecord &rec) {
            // calloc leaves pNext null, so the list is terminated after each append.
            auto *node =
                static_cast<ZELKLOCALUSERINFO *>(std::calloc(1, sizeof(ZELKLOCALUSERINFO)));
            // The copy is bounded by the record's length and gets its own terminator.
            char *name = node == nullptr ? nullptr : strndup(rec.name.data(), rec.name.size());
            // One test covers both allocations, as free accepts a null node.
            if (name == nullptr) {
                std::free(node);
                YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
                return false;
            }
            node->uid = rec.uid;
            node->gid = rec.gid;
            node->szName = name;
            tail->pNext = node;
            tail = node;
            ++count;
            return true;
        });
    });
    PZELKLOCALUSERINFO first = head.pNext;
    // A walk that stopped midway leaves a partial list, released here.
    if (result != 0) {
        ZELKLocalUserInfoFree(&first);
        return -1;
    }
    *ppHead = first;
    return count;
}
