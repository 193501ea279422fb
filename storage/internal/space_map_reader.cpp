/*
 * Small helpers over libxml2's tree for the map reader: one-time parser setup, attribute text,
 * element tests and bounded copies into fixed fields.
 */
#include "storage/internal/space_map_reader.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include <libxml/parser.h>

namespace ylib::spacemap {

void InitParserOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

std::string AttributeValue(const xmlAttr *attr)
{
    // libxml2 lets an attribute be read as a node. The text it returns is a fresh allocation that
    // must go back through xmlFree.
    xmlChar *value = xmlNodeGetContent(reinterpret_cast<const xmlNode *>(attr));
    if (value == nullptr)
        return std::string();
    std::string text(reinterpret_cast<const char *>(value));
    xmlFree(value);
    return text;
}

bool IsElement(const xmlNode *node, const char *name)
{
    return node != nullptr && node->type == XML_ELEMENT_NODE &&
           xmlStrcmp(node->name, BAD_CAST name) == 0;
}

void CopyCut(char *field, std::size_t size, const std::string &text, std::size_t limit)
{
    // size must be at least 1, or size - 1 wraps. A 12-byte text with limit 20 and size 10 is cut
    // to 9 bytes plus the NUL.
    const std::size_t n = std::min({text.size(), limit, size - 1});
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

}  // namespace ylib::spacemap
