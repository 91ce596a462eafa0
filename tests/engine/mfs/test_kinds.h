// Node kinds for the tree tests, standing in for the real kinds: a leaf
// with fixed metrics and a container that lays its children out in a row.
//
// The leaf is registered as the symbol kind (11), whose code field holds its
// metrics: bits 0..7 width, 8..15 ascent, 16..23 descent, 24..31 tokens - 1.
// Its width scales with the running style's point size (12 points = the
// stored width), so reduced styles make it narrower.  The container is
// registered as the row (0), the vertical stack (1, measuring its rows
// itself) and the style node (9), which also imposes its style on its
// child.  Walks: containers use the default container walk; the leaf logs
// selections, sets caret lines at its box edges, and records itself for
// splits and insertions (it never splits inside).  Every procedure call is counted per node and
// logged, so that tests can see what was measured, drawn and disposed.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/mfs/mfs.h"

namespace test_kinds {

constexpr uint32_t LeafCode(uint32_t width, uint32_t ascent, uint32_t descent, uint32_t tokens = 1) {
    return (width & 0xFF) | (ascent & 0xFF) << 8 | (descent & 0xFF) << 16 | ((tokens - 1) & 0xFF) << 24;
}

// Registers the test kinds (and clears every other row's procedures) and
// clears the counters and the callLog; the destructor restores the empty table.
class Kinds {
public:
    Kinds();
    ~Kinds();
};

// A leaf under parent (or a root).
MFS_NodeStruct* NewLeaf(MFS_NodeStruct* parent, uint32_t width, uint32_t ascent, uint32_t descent,
                        uint32_t tokens = 1);
// Changes a leaf's metrics (and marks it dirty).
void SetLeaf(MFS_NodeStruct* leaf, uint32_t width, uint32_t ascent, uint32_t descent, uint32_t tokens = 1);

MFS_NodeStruct* NewRow(MFS_NodeStruct* parent);

// Names a node in the callLog (the refCon becomes the name).
MFS_NodeStruct* Named(MFS_NodeStruct* n, const char* name);
MFS_NodeStruct* NewStyle(MFS_NodeStruct* parent, const MFS_Style& style);

// Calls of the measure procedure per node, and all calls in order as text
// ("measure L1", "draw R2", "dispose L1", ...), nodes named by their refCon
// when it is a C string, else by kind letter.
extern std::map<const MFS_NodeStruct*, int> measureCalls;
extern std::vector<std::string> callLog;
int MeasureCalls(const MFS_NodeStruct* n);
int TotalMeasureCalls();

// A row whose reintegration unwraps it when it has exactly one child.
void EnableRowUnwrapping();

// The running point size each leaf saw when it was last measured.
extern std::map<const MFS_NodeStruct*, int32_t> leafPointSize;

}  // namespace test_kinds
