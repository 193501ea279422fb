/*
 * Checks the section name, hash and format before writing, so input refused by the check leaves
 * the stream untouched. A non-zero code from either step becomes the return value through Fail.
 */
#include "core/internal/conf_result.h"
#include "core/internal/conf_section.h"
#include "core/internal/log.h"
#include "ylib_file.h"

extern "C" int YLIBCSzHashWriteSection(FILE *fp, const char *szSection, YLIBSZHASH *pshHash,
                                       const char *szFormat)
{
    if (fp == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    int rc = ylib::conf::CheckSectionText(szSection, pshHash, szFormat);
    if (rc == 0)
        rc = ylib::conf::WriteSection(fp, szSection, pshHash, szFormat, nullptr);
    return rc != 0 ? ylib::conf::Fail(rc) : 0;
}
