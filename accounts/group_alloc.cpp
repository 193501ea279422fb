/*
 * Builds a group record in a single heap block: the header, the member pointers with their NULL
 * slot, and then the strings they point to. A block passed in through ppGroup is reused or grown,
 * so the name and members must not lie inside it. Empty members and "nobody" are dropped.
 */
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "accounts/internal/user_db_internal.h"
#include "core/internal/log.h"
#include "ylib_string.h"
#include "zelk_group.h"

namespace {

// Relies on capacity being the size of the whole block in bytes. The address just past the end
// counts as inside too.
bool points_into(const void *p, const ZELKGROUP *block)
{
    const auto *start = reinterpret_cast<const char *>(block);
    const auto *q = static_cast<const char *>(p);
    return q >= start && q <= start + block->capacity;
}

}  // namespace

extern "C" int ZELKGroupAlloc2(PZELKGROUP *ppGroup, const char *szName, uint32_t gid,
                               const char *const *ppszMember)
{
    if (ppGroup == nullptr || szName == nullptr || ppszMember == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    PZELKGROUP old = *ppGroup;
    // The block may move when it grows and is cleared afterwards, so strings inside it would be
    // gone before they are copied. The refusal comes before anything is changed.
    if (old != nullptr) {
        bool inside = points_into(szName, old);
        for (const char *const *m = ppszMember; !inside && *m != nullptr; ++m)
            inside = points_into(*m, old);
        if (inside) {
            YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
            return -1;
        }
    }
    std::vector<std::string_view> kept;
    for (const char *const *m = ppszMember; *m != nullptr; ++m)
        if (**m != '\0' && std::strcmp(*m, "nobody") != 0)
            kept.emplace_back(*m);
    // Header, one pointer per member and the NULL slot, then the strings.
    size_t need = sizeof(ZELKGROUP) + sizeof(char *) + std::strlen(szName) + 1;
    for (const auto &m : kept)
        need += m.size() + sizeof(char *) + 1;
    // The size must fit the int32_t capacity field.
    if (need > INT32_MAX) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    void *block = old;
    size_t cb = old != nullptr ? static_cast<size_t>(old->capacity) : 0;
    // Works on local copies, so the pointer is handed back on failure too; the caller still owns
    // the block.
    if (YLIBCCheckAndRealloc(&block, &cb, need) != 0) {
        YLOG_ERR("YLIBCCheckAndRealloc failed. zelkerr=0x%04X", YLIBCErrorGetCode());
        *ppGroup = static_cast<PZELKGROUP>(block);
        return -1;
    }
    std::memset(block, 0, cb);
    auto *g = static_cast<PZELKGROUP>(block);
    g->ppszMember = reinterpret_cast<char **>(g + 1);
    char *str = reinterpret_cast<char *>(g->ppszMember + kept.size() + 1);
    const size_t nameLen = std::strlen(szName);
    std::memcpy(str, szName, nameLen + 1);
    g->szName = str;
    str += nameLen + 1;
    for (size_t i = 0; i < kept.size(); ++i) {
        std::memcpy(str, kept[i].data(), kept[i].size());
        str[kept[i].size()] = '\0';
        g->ppszMember[i] = str;
        str += kept[i].size() + 1;
    }
    g->ppszMember[kept.size()] = nullptr;
    g->gid = gid;
    g->type = zelk::user::AccountNameType(g->szName);
    // Stores the real block size, which may exceed what was needed; the next call takes it as the
    // size to grow from.
    g->capacity = static_cast<int32_t>(cb);
    *ppGroup = g;
    return 0;
}
