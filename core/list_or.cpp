#include <cstring>
#include <limits>
#include <memory>

#include "core/internal/log.h"
#include "core/internal/szlist.h"
#include "ylib_list.h"

namespace {

namespace sl = ylib::szlist;

struct ListFree {
    void operator()(YLIBSZLIST *p) const { YLIBCSzListFree(p); }
};
using OwnedList = std::unique_ptr<YLIBSZLIST, ListFree>;

// Pushes at the end whatever the list's mode (the union builds its result
// unsorted and sorts it at the end).
bool Append(PYLIBSZLIST *ppList, const char *sz)
{
    const int mode = (*ppList)->sortMode;
    (*ppList)->sortMode = YLIB_SZLIST_UNSORTED;
    const int r = sl::Insert(ppList, (*ppList)->nItem, sz);
    (*ppList)->sortMode = mode;
    return r >= 0;
}

bool AppendAll(PYLIBSZLIST *ppList, const YLIBSZLIST *pFrom)
{
    for (int i = 0; i < pFrom->nItem; ++i) {
        if (!sl::IsGap(pFrom, i) && !Append(ppList, pFrom->item[i]))
            return false;
    }
    return true;
}

// Index of an item equal by strcmp among the first n items, skipping gaps.
int FindExact(const YLIBSZLIST *pList, int n, const char *sz)
{
    for (int i = 0; i < n; ++i) {
        if (!sl::IsGap(pList, i) && std::strcmp(pList->item[i], sz) == 0)
            return i;
    }
    return -1;
}

// Both unsorted: B's items that the searched list lacks are appended.
bool OrUnsorted(PYLIBSZLIST *ppResult, const YLIBSZLIST *pSearch, bool searchIsResult,
                const YLIBSZLIST *pB)
{
    for (int i = 0; i < pB->nItem; ++i) {
        if (sl::IsGap(pB, i))
            continue;
        const YLIBSZLIST *in = searchIsResult ? *ppResult : pSearch;
        if (FindExact(in, in->nItem, pB->item[i]) < 0 && !Append(ppResult, pB->item[i]))
            return false;
    }
    return true;
}

// A sorted, B unsorted: B's items that the result lacks (by A's mode) are
// appended. The first nSorted items of the result are A's, still in order.
bool OrIntoSorted(PYLIBSZLIST *ppResult, int mode, int nSorted, const YLIBSZLIST *pB)
{
    for (int i = 0; i < pB->nItem; ++i) {
        if (sl::IsGap(pB, i))
            continue;
        const char *sz = pB->item[i];
        YLIBSZLIST *res = *ppResult;
        bool found = false;
        // A's part: binary search in its order.
        const int saveN = res->nItem;
        res->nItem = nSorted;
        const int at = sl::BinarySearch(res, mode, sz);
        res->nItem = saveN;
        if (at >= 0) {
            found = true;
        } else {
            for (int j = nSorted; j < res->nItem && !found; ++j) {
                const int r = sl::Compare(mode, res->item[j], sz);
                if (r == -2)
                    return false; // the compare has set the error state
                found = r == 0;
            }
        }
        if (!found && !Append(ppResult, sz))
            return false;
    }
    return true;
}

// Both sorted in mode: merge. With intoA the result is A itself, whose items
// stay in place and receive B's missing ones at the end; otherwise A's items
// are appended to the new result in turn.
bool Merge(PYLIBSZLIST *ppResult, const YLIBSZLIST *pA, bool intoA, int mode, const YLIBSZLIST *pB)
{
    const int nA = pA->nItem;
    int j = 0;
    for (int i = 0; i < nA; ++i) {
        const char *a = intoA ? (*ppResult)->item[i] : pA->item[i];
        while (j < pB->nItem) {
            const int r = sl::Compare(mode, pB->item[j], a);
            if (r == -2)
                return false; // the compare has set the error state
            if (r > 0)
                break;
            if (r < 0 && !Append(ppResult, pB->item[j]))
                return false;
            ++j;
            if (intoA)
                a = (*ppResult)->item[i];
        }
        if (!intoA && !Append(ppResult, a))
            return false;
    }
    for (; j < pB->nItem; ++j) {
        if (!Append(ppResult, pB->item[j]))
            return false;
    }
    return true;
}

} // namespace

PYLIBSZLIST YLIBCSzListOr(PYLIBSZLIST *ppListA, const YLIBSZLIST *pListB, int flag)
{
    if (!ppListA || !*ppListA || !pListB) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return nullptr;
    }
    const YLIBSZLIST *pA = *ppListA;
    const int modeA = pA->sortMode;
    const int modeB = pListB->sortMode;
    const bool sortedA = sl::IsSortMode(modeA);
    const bool sortedB = sl::IsSortMode(modeB);
    if (sortedA && sortedB && modeA != modeB) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return nullptr;
    }
    const bool makeNew = (flag & YLIB_SZLIST_OR_NEW) != 0;

    // A list joined with itself never grows (B's items are all found), so B
    // never moves under us when B is A.
    OwnedList fresh;
    if (makeNew) {
        const long long used = static_cast<long long>(pA->cbAlloc - pA->cbFree) +
                               (pListB->cbAlloc - pListB->cbFree);
        if (used > std::numeric_limits<int>::max()) {
            YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
            return nullptr;
        }
        fresh.reset(YLIBCSzListAlloc(static_cast<int>(used)));
        if (!fresh)
            return nullptr;
    } else {
        sl::DropGaps(*ppListA);
    }
    // Work through a local pointer so the new list stays owned until success.
    PYLIBSZLIST work = makeNew ? fresh.release() : *ppListA;
    auto keep = [&](bool ok) {
        if (makeNew)
            fresh.reset(work);
        else
            *ppListA = work;
        return ok;
    };

    bool ok = true;
    if (!sortedA && !sortedB) {
        if (makeNew)
            ok = AppendAll(&work, pA);
        ok = ok && OrUnsorted(&work, pA, !makeNew, pListB);
    } else if (!sortedA && sortedB) {
        const int nA = work->nItem; // A's own items (without the flag)
        ok = AppendAll(&work, pListB);
        if (ok && makeNew) {
            for (int i = 0; ok && i < pA->nItem; ++i) {
                if (sl::IsGap(pA, i))
                    continue;
                if (sl::Find(pListB, modeB, pA->item[i]) < 0)
                    ok = Append(&work, pA->item[i]);
            }
        } else if (ok) {
            // Remove from A's old part the items that B holds (they now sit in
            // B's part), walking down so the indexes stay right.
            for (int i = nA - 1; i >= 0; --i) {
                if (sl::Find(pListB, modeB, work->item[i]) >= 0)
                    YLIBCSzListRemove(work, i);
            }
        }
    } else if (sortedA && !sortedB) {
        int nSorted = pA->nItem;
        if (makeNew) {
            ok = AppendAll(&work, pA);
            nSorted = work->nItem;
        }
        work->sortMode = YLIB_SZLIST_UNSORTED;
        ok = ok && OrIntoSorted(&work, modeA, nSorted, pListB);
        if (ok && !makeNew)
            YLIBCSzListSort(work, modeA);
    } else {
        if (!makeNew)
            work->sortMode = YLIB_SZLIST_UNSORTED;
        ok = Merge(&work, pA, !makeNew, modeA, pListB);
        if (ok) {
            work->sortMode = YLIB_SZLIST_UNSORTED;
            YLIBCSzListSort(work, modeA);
        }
    }
    if (!keep(ok))
        return nullptr;
    if (makeNew)
        return fresh.release();
    return *ppListA;
}
