// The parts of the space map reader that work on libxml2's tree: the
// document's root and one space element. Names are compared exactly, only
// element nodes are looked at, attributes and children in document order.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include <libxml/tree.h>

#include "zelk_space.h"

extern "C" {
// The root element when it is named "spaces" (the document in *ppDoc,
// freed by the caller), else NULL with nothing left open.
xmlNodePtr SpaceMapRootGet(const char *szFile, xmlDocPtr *ppDoc);
// The space element into the zero-filled record; a faulty part of it is
// logged and skipped. 0; -1 only for bad arguments.
int SpaceMapSpaceParse(xmlNodePtr pNode, SPACE_INFO *pSpace);
}

namespace ylib::spacemap {

// SpaceMapRootGet of a map already opened (as OpenForReading opens it)
// from szFile: a reader that looked whether the map is there reads the
// descriptor it holds instead of opening the map again.
xmlNodePtr RootFromOpenMap(int fd, const char *szFile, xmlDocPtr *ppDoc);

// Initialises libxml2's parser the first time any thread asks. The reader
// never tears it down again (xmlCleanupParser): other code in the same
// process may hold libxml2 state of its own (documents, dictionaries,
// registered input and encoding handlers), and the parser is not safe to
// initialise while another thread uses it.
void InitParserOnce();

// An attribute's whole value ("" when it has none).
std::string AttributeValue(const xmlAttr *attr);

// true when the node is an element of that name.
bool IsElement(const xmlNode *node, const char *name);

// The text into a field, cut to at most limit characters (and the field).
void CopyCut(char *field, std::size_t size, const std::string &text, std::size_t limit);

}  // namespace ylib::spacemap
