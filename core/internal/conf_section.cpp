/*
 * Turns a hash into the text of one configuration section and finds the keys that the section's
 * comment lines already hold. CheckSectionText runs before any output, so a bad name, pair or
 * format is refused while nothing is written yet. The set that SectionCommentKeys fills can then
 * serve as leaveOut in WriteSection.
 */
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
                 const std::set<std::string> *leaveOut)
{
    if (format == nullptr)
        format = YLIB_FILE_DEFAULT_FORMAT;
    std::string line;
    if (name != nullptr) {
        line.append("[").append(name).append("]\n");
        if (!WriteAll(out, line))
            return YLIB_ERR_WRITE;
    }
    // A null hash is valid: it leaves a bare header, or no output when the name is null too.
    if (hash == nullptr)
        return 0;
    for (int i = 0; i < hash->nBucket; ++i) {
        const YLIBSZHASH_BUCKET &b = hash->bucket[i];
        // The null test must come first, since count builds a std::string from the key.
        if (b.key == nullptr || (leaveOut != nullptr && leaveOut->count(b.key) != 0))
            continue;
        if (!FormatKeyLine(format, b.key, b.value, line))
            return YLIB_ERR_BAD_PARAM;
        if (!WriteAll(out, line))
            return YLIB_ERR_WRITE;
    }
    return 0;
}

int SectionCommentKeys(Source &src, std::string_view section, std::set<std::string> &keys)
{
    {
        LineReader lines(src.fp.Get());
        bool inside = false;
        while (lines.Next()) {
            const std::string_view line = lines.Text();
            if (!inside) {
                inside = IsSectionHeader(line) && NamesSection(line, section);
                continue;
            }
            // Any line starting with '[' ends the block, even if it is not a usable header.
            if (!line.empty() && line[0] == '[')
                break;
            const std::size_t eq = line.find('=');
            if (!IsComment(line) || eq == std::string_view::npos)
                continue;
            // For "#a = 1" the '=' is at index 3 and the key kept is "#a", comment sign included.
            std::string key = Trimmed(line.substr(0, eq));
            if (!key.empty())
                keys.insert(std::move(key));
        }
        if (lines.Failed())
            return YLIB_ERR_READ;
    }
    return std::fseek(src.fp.Get(), 0, SEEK_SET) == 0 ? 0 : YLIB_ERR_READ;
}

}  // namespace ylib::conf
