/*
 * Sets one key of a section by reading the whole section into a hash, changing the hash and
 * writing the section back. A read that yields 0 is a section error, so no new section is made
 * here.
 */
#include "core/internal/conf_line.h"
#include "core/internal/conf_pair.h"
#include "core/internal/log.h"
#include "core/internal/owned_containers.h"
#include "ylib_file.h"

extern "C" int YLIBCFileSetSectionValue(const char *szFile, const char *szSection, const char *szKey,
                                        const char *szValue, const char *szFormat)
{
    YLIB_CHECK_ARG(((void *)0) != szFile, -1);
    YLIB_CHECK_ARG(((void *)0) != szSection, -1);
    YLIB_CHECK_ARG(((void *)0) != szKey, -1);
    YLIB_CHECK_ARG(((void *)0) != szValue, -1);
    YLIB_CHECK_ARG(NULL != szFormat, -1);
    if (!ylib::conf::KeyReadsBack(szKey, true) || !ylib::conf::ValueWritable(szValue)) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    ylib::SzHashPtr hash;
    const int n = ylib::conf::ReadSectionHash(szFile, szSection, hash);
    if (n == 0)
        YLIB_SET_ERR(YLIB_ERR_SECTION);
    if (n <= 0)
        return -1;
    // Setting a value may move the hash to another block, so the call needs the address of the
    // pointer; the hash.get() below must see the new block.
    if (ylib::WithBlockAddress(hash, [&](YLIBSZHASH **pp) {
            return YLIBCSzHashSetValue(pp, szKey, szValue);
        }) < 0)
        return -1;
    // The write reports a count: 1 or more becomes 0 for the caller, and a count of 0 fails like
    // an error.
    return YLIBCFileSetSection(szFile, szSection, nullptr, hash.get(), szFormat) >= 1 ? 0 : -1;
}
