// Formula text: the tree of formula nodes in which labels, values, captions
// and descriptions are held, and the text styles they are drawn in.
//
// The tree's nodes are built by the formula-text layer; the object records
// only hold pointers to trees and the 11-attribute style.
#pragma once

#include "engine/core/types.h"

struct MFS_NodeStruct;

// A text style: 11 signed 16-bit attributes, 0 meaning "inherit".
inline constexpr int kMFSStyleAttributes = 11;
struct MFS_Style {
    int16_t attr[kMFSStyleAttributes];
};
