// Fuzz target of the stored string list: any bytes are offered to
// YLIBCListDBUnpack. A form it takes must behave as a list made by the list
// operations: every item readable inside the block, a long push and an
// enlargement that stay inside their blocks, and a pack that unpacks again to
// the same items.
#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "ylib_bdb.h"
#include "ylib_list.h"


namespace {

std::vector<std::string> Items(const YLIBSZLIST *list)
{
    std::vector<std::string> out;
    for (int i = 0; i < list->nItem; ++i)
        out.emplace_back(YLIBCSzListGet(list, i));
    return out;
}

}  // namespace

namespace {

void WriteSeed(const std::string &dir, const char *name, const YLIBSZLIST *list)
{
    const size_t cb = static_cast<size_t>(list->cbAlloc);
    void *packed = YLIBCListDBPack(list, cb);
    Check(packed != nullptr, "pack a seed");
    FILE *fp = std::fopen((dir + "/" + name).c_str(), "w");
    Check(fp != nullptr && std::fwrite(packed, 1, cb, fp) == cb && std::fclose(fp) == 0,
          "write a seed");
    std::free(packed);
}

}  // namespace

// With YLIB_FUZZ_SEEDS naming the corpus folder, stored forms of real lists
// are put there first: random bytes alone almost never make a form that
// passes the checks.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const char *dir = std::getenv("YLIB_FUZZ_SEEDS");
    if (dir == nullptr)
        return 0;
    PYLIBSZLIST list = YLIBCSzListAlloc(512);
    WriteSeed(dir, "empty", list);
    for (const char *s : {"admin", "", "users", "a rather longer name of a share"})
        YLIBCSzListPush(&list, s);
    WriteSeed(dir, "items", list);
    YLIBCSzListInsert(&list, 8, "after gaps");
    YLIBCSzListRemove(list, 1);
    WriteSeed(dir, "gaps", list);
    YLIBCSzListSort(list, YLIB_SZLIST_SORT_CASE);
    WriteSeed(dir, "sorted", list);
    for (int i = 0; i < 40; ++i)
        YLIBCSzListPush(&list, std::to_string(i).c_str());
    WriteSeed(dir, "grown", list);
    YLIBCSzListFree(list);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    PYLIBSZLIST list = YLIBCListDBUnpack(data, size);
    if (list == nullptr)
        return 0;
    std::vector<std::string> want = Items(list);
    // The room a push of a long string needs is found and checked, whatever
    // the stored strings were.
    const std::string longer(199, 'p');
    Check(YLIBCSzListPush(&list, longer.c_str()) >= 0, "push into a stored list");
    want.push_back(longer);
    PYLIBSZLIST grown = YLIBCSzListExpand(list);
    Check(grown != nullptr, "enlarge a stored list");
    list = grown;
    std::vector<std::string> got = Items(list);
    std::sort(want.begin(), want.end());
    std::sort(got.begin(), got.end());
    Check(got == want, "items kept through the push and the enlargement");

    const size_t cb = static_cast<size_t>(list->cbAlloc);
    void *packed = YLIBCListDBPack(list, cb);
    Check(packed != nullptr, "pack");
    PYLIBSZLIST back = YLIBCListDBUnpack(packed, cb);
    Check(back != nullptr, "a packed list unpacks");
    Check(Items(back) == Items(list), "the same items after a round trip");
    YLIBCSzListFree(back);
    std::free(packed);
    YLIBCSzListFree(list);
    return 0;
}
