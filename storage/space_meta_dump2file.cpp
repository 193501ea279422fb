/*
 * Writes the meta records as text, one bracketed name with two quoted values under it, and
 * replaces the meta file with it in one call after the whole text is built. A record whose texts
 * would break that format is logged and left out without failing the file. An empty list gives an
 * empty text, which is written too.
 */
#include "zelk_space.h"

#include <cstring>
#include <string>
#include <string_view>

#include "core/internal/log.h"
#include "storage/internal/space_map_xml.h"

namespace {

// The length is bounded by the array, so a field filled to its last byte without an ending null is
// not read past its end.
std::string_view MetaField(const char *field, std::size_t size)
{
    return std::string_view(field, strnlen(field, size));
}

// A CR or LF would start a line of its own, a double quote end the value
// early: such a text cannot be read back from the file.
bool MetaFieldFits(std::string_view text)
{
    return text.find_first_of("\r\n\"") == std::string_view::npos;
}

}  // namespace

extern "C" int SpaceMetaDump2File(const SPACE_META *pMetas)
{
    if (ZELKSpaceTmpFolderCreate() != 0) {
        YLOG_ERR("failed to write space meta file [%s], errno=%m", ZELK_SPACE_META_FILE);
        return -1;
    }
    std::string text;
    for (const SPACE_META *meta = pMetas; meta != nullptr; meta = meta->next) {
        const std::string_view name = MetaField(meta->szName, sizeof meta->szName);
        const std::string_view desc = MetaField(meta->szDescription, sizeof meta->szDescription);
        const std::string_view reuse =
            MetaField(meta->szReuseSpaceId, sizeof meta->szReuseSpaceId);
        // The name alone is also checked for ']', because it stands in brackets and would end
        // there early; the quoted values may hold one.
        if (!MetaFieldFits(name) || !MetaFieldFits(desc) || !MetaFieldFits(reuse) ||
            name.find(']') != std::string_view::npos) {
            YLOG_ERR("space meta of [%.*s] left out: a text holds CR, LF, '\"' or a name ']'",
                     static_cast<int>(name.size()), name.data());
            continue;
        }
        text.append("[").append(name).append("]\n");
        text.append("\t desc=\"").append(desc).append("\"\n");
        text.append("\t reuse_space_id=\"").append(reuse).append("\"\n");
    }
    if (ylib::spacemap::ReplaceWithText(ZELK_SPACE_META_FILE, text, 0644) != 0) {
        YLOG_ERR("failed to write space meta file [%s], errno=%m", ZELK_SPACE_META_FILE);
        return -1;
    }
    return 0;
}
