#include "core/internal/conf_section.h"

#include <string>

#include "core/internal/atomic_file.h"
#include "core/internal/conf_line.h"
#include "ylib_error.h"
#include "ylib_file.h"

namespace ylib::conf {

int CheckSectionText(const char *name, const YLIBSZHASH *hash, const char *format)
{
    if (format == nullptr)
        format = YLIB_FILE_DEFAULT_FORMAT;
    if (YLIBCFileCheckFormat(format) != 1 || !KeyLineFormatUsable(format))
        return YLIB_ERR_BAD_PARAM;
    if (name != nullptr && !SectionNameWritable(name))
        return YLIB_ERR_BAD_PARAM;
    if (!HashWritable(hash))
        return YLIB_ERR_BAD_PARAM;
    return 0;
}

int WriteSection(FILE *out, const char *name, const YLIBSZHASH *hash, const char *format,
                 bool skipCommentKeys)
{
    if (format == nullptr)
        format = YLIB_FILE_DEFAULT_FORMAT;
    std::string line;
    if (name != nullptr) {
        line.append("[").append(name).append("]\n");
        if (!WriteAll(out, line))
            return YLIB_ERR_WRITE;
    }
    if (hash == nullptr)
        return 0;
    for (int i = 0; i < hash->nBucket; ++i) {
        const YLIBSZHASH_BUCKET &b = hash->bucket[i];
        if (b.key == nullptr || (skipCommentKeys && IsComment(b.key)))
            continue;
        if (!FormatKeyLine(format, b.key, b.value, line))
            return YLIB_ERR_BAD_PARAM;
        if (!WriteAll(out, line))
            return YLIB_ERR_WRITE;
    }
    return 0;
}

}  // namespace ylib::conf
