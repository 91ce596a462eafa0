// What the files of the description module share among themselves.
#pragma once

#include <cstring>
#include <initializer_list>

#include "engine/mfs/desc.h"
#include "platform/textenc.h"

// The description context a placeholder procedure is handed.
inline DescParseContext* Desc_ContextOf(MFS_ParseContext* context) {
    return reinterpret_cast<DescParseContext*>(context);
}

// Unit i of a placeholder's key, in the width of the context's encoding.
inline UniChar Desc_KeyUnit(const void* name, int32_t i, const MFS_ParseContext* context) {
    if (context->encoding == kTextEncUTF16) {
        UniChar u;
        std::memcpy(&u, static_cast<const uint8_t*>(name) + static_cast<size_t>(i) * 2, sizeof u);
        return u;
    }
    return static_cast<uint8_t>(static_cast<const char*>(name)[i]);
}

// Whether the current sketch shows variables and letters in math italics.
Bool Desc_Italic();

// The end of a placeholder procedure: links node under parent (when given)
// and into *out; status 0, or 2 for a null node.
uint32_t Desc_LinkResult(MFS_NodeStruct** out, MFS_NodeStruct* node, MFS_NodeStruct* parent);

// A new node of the kind holding the parts (roots) as its children, in
// order; when the node or any part is missing, every part is disposed and
// the answer is null.
MFS_NodeStruct* Desc_NewNodeOf(uint32_t kind, std::initializer_list<MFS_NodeStruct*> parts);

// The tree as the only child of a new style node that sets one attribute;
// null (the tree disposed) when the node cannot be made, null for null.
MFS_NodeStruct* Desc_WrapInStyle(MFS_NodeStruct* tree, uint32_t attribute, int16_t value);
