/*
 * Reads a map file and appends one SPACE_INFO for each space element that parses to the caller's
 * list, returning how many were added. The new records gather in a list of their own and are
 * joined to the caller's list at the end, so a map that cannot be opened or parsed leaves that
 * list as it was. A space that fails on its own is logged or skipped, and the rest still count.
 */
#include "zelk_space.h"

#include <cerrno>
#include <cstring>
#include <libxml/tree.h>
#include <libxml/parser.h>

#include "core/internal/log.h"
#include "storage/internal/space_map_reader.h"
#include "storage/internal/space_map_xml.h"

extern "C" int ZELKSpaceMapFileParse(const char *szFile, SPACE_INFO **ppList)
{
    if (szFile == nullptr || ppList == nullptr || std::strstr(szFile, ".xml") == nullptr) {
        YLOG_ERR("Bad parameters");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // A map in /tmp that is not root's own counts as missing, like no map.
    // The descriptor that tells it is the one the map is read from.
    const ylib::UniqueFd fd = ylib::spacemap::OpenForReading(szFile);
    if (!fd.Valid()) {
        // No map is an empty result and not an error, so callers can tell 0 from -1.
        if (errno == ENOENT)
            return 0;
        YLOG_ERR("Failed to open %s, errno=%m\n", szFile);
        return -1;
    }
    xmlDocPtr doc = nullptr;
    xmlNodePtr root = ylib::spacemap::RootFromOpenMap(fd.Get(), szFile, &doc);
    if (root == nullptr)
        return -1;
    SPACE_INFO *read = nullptr;
    int count = 0;
    for (xmlNodePtr node = root->children; node != nullptr; node = node->next) {
        if (!ylib::spacemap::IsElement(node, "space"))
            continue;
        SPACE_INFO *space = ZELKSpaceInfoAlloc();
        if (space == nullptr) {
            YLOG_ERR("Failed to alloc for space name='%s'",
                     reinterpret_cast<const char *>(node->name));
            continue;
        }
        if (SpaceMapSpaceParse(node, space) != 0) {
            YLOG_ERR("Failed to parse for space name='%s'",
                     reinterpret_cast<const char *>(node->name));
            ZELKSpaceInfoListFree(space);
            continue;
        }
        // After a failed push the record still belongs to this loop and has to be freed here.
        if (ZELKSpaceInfoPush(&read, space) != 0) {
            ZELKSpaceInfoListFree(space);
            continue;
        }
        ++count;
    }
    // The caller's list may already hold spaces; the new ones go behind them, in the order of the
    // file.
    SPACE_INFO **tail = ppList;
    while (*tail != nullptr)
        tail = &(*tail)->next;
    *tail = read;
    xmlFreeDoc(doc);
    return count;
}
