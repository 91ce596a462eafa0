// Node kinds with markup, for the template and number tests: containers
// (every bracket, script, root, fraction and overbar kind, the row, the
// stack with its alignment letter, the style node with its attribute
// pairs), texts (quoted or counted), symbols (codes below 260), empty nodes
// and choices (selected index, reference value, alternatives).  Every node
// made and freed is counted, so tests can see that nothing stays behind.
#pragma once

#include <string>

#include "engine/mfs/mfs.h"

namespace template_kinds {

// Registers the kinds and the template service; the destructor empties the table again.
class Kinds {
public:
    Kinds();
    ~Kinds();
};

// Nodes made and not yet freed (choice alternatives included).
extern long liveNodes;

// The text of a text node as UTF-8.
std::string TextOf(const MFS_NodeStruct* n);

// The tree written as UTF-16 markup with the flags, as UTF-8.
std::string Markup(MFS_NodeStruct* tree, uint16_t flags = 0);

}  // namespace template_kinds
