/*
 * Forwards to ZELKMailReadByTagAndConvertEx with a null template folder, which leaves the choice
 * of folder to the template look-up.
 */
#include "zelk_notify.h"

int ZELKMailReadByTagAndConvert(const char *szLang, const char *szTag, char *szSubject,
                                int cbSubject, char *szBody, int cbBody,
                                PYLIBSZHASH *ppshValues)
{
    return ZELKMailReadByTagAndConvertEx(szLang, szTag, szSubject, cbSubject, szBody, cbBody,
                                         ppshValues, nullptr);
}
