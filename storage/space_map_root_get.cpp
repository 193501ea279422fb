/*
 * Parses a map with libxml2 and returns its root element, provided that is named "spaces". The
 * root lives inside the document, so the caller keeps *ppDoc for as long as it uses the nodes and
 * then frees it with xmlFreeDoc. When the open or the parse fails, *ppDoc is null and there is
 * nothing to free.
 */
#include "storage/internal/space_map_reader.h"

#include <libxml/parser.h>

#include "core/internal/log.h"
#include "storage/internal/space_map_xml.h"

extern "C" xmlNodePtr SpaceMapRootGet(const char *szFile, xmlDocPtr *ppDoc)
{
    if (szFile == nullptr || ppDoc == nullptr) {
        YLOG_ERR("Bad parameters");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return nullptr;
    }
    *ppDoc = nullptr;
    // Read from a descriptor that was checked: libxml2 would follow a link
    // or wait on a FIFO planted at a path in /tmp.
    const ylib::UniqueFd fd = ylib::spacemap::OpenForReading(szFile);
    if (!fd.Valid()) {
        YLOG_ERR("Failed to open %s, errno=%m\n", szFile);
        return nullptr;
    }
    return ylib::spacemap::RootFromOpenMap(fd.Get(), szFile, ppDoc);
}

namespace ylib::spacemap {

xmlNodePtr RootFromOpenMap(int fd, const char *szFile, xmlDocPtr *ppDoc)
{
    *ppDoc = nullptr;
    InitParserOnce();
    // xmlReadFd does not close the descriptor; that stays with the caller, whose UniqueFd does it.
    xmlDocPtr doc = xmlReadFd(fd, szFile, nullptr, 0);
    if (doc == nullptr) {
        YLOG_ERR("Failed to parse %s\n", szFile);
        return nullptr;
    }
    xmlNodePtr root = xmlDocGetRootElement(doc);
    if (root == nullptr) {
        YLOG_ERR("Failed to get root node from %s\n", szFile);
        xmlFreeDoc(doc);
        return nullptr;
    }
    if (!ylib::spacemap::IsElement(root, "spaces")) {
        YLOG_ERR("Bad root tag name %s\n", reinterpret_cast<const char *>(root->name));
        xmlFreeDoc(doc);
        return nullptr;
    }
    *ppDoc = doc;
    // The document is handed over only after the root has passed its checks.
    return root;
}

} // namespace ylib::spacemap
