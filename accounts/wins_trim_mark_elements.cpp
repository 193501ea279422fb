#include <string>
#include <vector>

#include "core/internal/owned_containers.h"
#include "zelk_wins.h"

extern "C" void WINITrimMarkElements(PYLIBSZHASH pHash)
{
    if (pHash == nullptr)
        return;
    ylib::SzListPtr keys(YLIBCSzListAlloc(1024));
    if (!keys)
        return;
    if (ylib::WithBlockAddress(keys, [&](PYLIBSZLIST *pp) { return YLIBCSzHashEnumKey(pHash, pp); }) < 0)
        return;
    // Collected first: removing while walking the list's own strings would
    // not touch them, but the hash is changed only after the walk anyway.
    std::vector<std::string> marked;
    for (int i = 0; i < keys->nItem; ++i)
        if (keys->item[i][0] == '#' || keys->item[i][0] == ';')
            marked.emplace_back(keys->item[i]);
    for (const std::string &key : marked)
        YLIBCSzHashRemoveKey(pHash, key.c_str());
}
