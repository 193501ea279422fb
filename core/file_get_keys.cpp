/*
 * Reads key and value pairs from a text file into the caller's hash, either for whatever keys it
 * meets or just for those named in pslKeys. Each line is split at the separators and trimmed, and
 * in the selective case it must also name a key still on the wanted list. The result is the hash's
 * own item count, so entries from before the call are part of it.
 */
#include <string>

#include "core/internal/conf_line.h"
#include "core/internal/conf_result.h"
#include "core/internal/log.h"
#include "core/internal/owned_containers.h"
#include "ylib_file.h"

extern "C" int YLIBCFileGetKeys(const char *szFile, YLIBSZLIST *pslKeys, YLIBSZHASH **ppshHash,
                                const char *szSep)
{
    if (szFile == nullptr || ppshHash == nullptr || *ppshHash == nullptr || szSep == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    ylib::SzListPtr wanted(YLIBCSzListAlloc(512));
    if (!wanted) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return -1;
    }
    ylib::UniqueFile fp;
    if (!ylib::conf::OpenForReading(szFile, fp))
        return -1;
    const bool selective = pslKeys != nullptr && pslKeys->nItem > 0;
    if (selective) {
        YLIBSZLIST *res = ylib::WithBlockAddress(
            wanted, [pslKeys](YLIBSZLIST **pp) { return YLIBCSzListOr(pp, pslKeys, 0); });
        if (res == nullptr) {
            YLOG_ERR("YLIBCSzListOr() failed!! zelkerr=[0x%04X]", YLIBCErrorGetCode());
            return -1;
        }
    }
    const std::string_view seps(szSep);
    ylib::conf::LineReader lines(fp.Get());
    std::string key;
    std::string value;
    while ((!selective || wanted->nItem > 0) && lines.Next()) {
        const std::string_view line = lines.Text();
        if (ylib::conf::IsComment(line))
            continue;
        // Leading separators are empty fields: the key is the first non-empty one.
        const std::size_t start = line.find_first_not_of(seps);
        if (start == std::string_view::npos)
            continue;
        // One separator byte ends the key, and whatever follows it belongs to the value. With "="
        // as szSep, "==name = x=y" has start 2 and sep 7, which gives the key "name" and the value
        // "x=y".
        const std::size_t sep = line.find_first_of(seps, start);
        if (sep == std::string_view::npos)
            continue;
        ylib::conf::TrimInto(line.substr(start, sep - start), key);
        if (key.empty())
            continue;
        ylib::conf::TrimInto(line.substr(sep + 1), value);
        if (selective) {
            const int idx = YLIBCSzListFind(wanted.get(), key.c_str());
            if (idx < 0)
                continue;
            // Taking the key off wanted, not off pslKeys, lets the loop stop reading once no key
            // is left to find.
            YLIBCSzListRemove(wanted.get(), idx);
        }
        // A pair that cannot be stored is skipped; the others still count.
        YLIBCSzHashSetValue(ppshHash, key.c_str(), value.c_str());
    }
    return (*ppshHash)->nItem;
}
