/*
 * Makes a deep copy of SMS settings, to be released with ZELKSmsFree. pDst is written only on
 * success, and strings it held before are not freed.
 */
#include <initializer_list>
#include <cstring>

#include "zelk_sms.h"

int ZELKSmsDup(ZELKSMS *pDst, const ZELKSMS *pSrc)
{
    if (pDst == nullptr || pSrc == nullptr)
        return -1;
    ZELKSMS copy = *pSrc;
    bool ok = true;
    for (char **text : {&copy.szServer, &copy.szTemplate, &copy.szSepChar, &copy.szUser,
                        &copy.szPass, &copy.szPhone1, &copy.szPhone2, &copy.szTemplateDir}) {
        // After a failed strdup the remaining fields are set to null. They still point at the
        // source's strings, which ZELKSmsFree below would otherwise free.
        if (*text != nullptr && ok) {
            *text = ::strdup(*text);
            ok = *text != nullptr;
        } else {
            *text = nullptr;
        }
    }
    if (!ok) {
        ZELKSmsFree(&copy);
        return -1;
    }
    *pDst = copy;
    return 0;
}
