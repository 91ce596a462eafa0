#include "engine/interact/customtool.h"

#include "engine/core/sketch.h"

// Tool lists, menus and the tool folder: until they are in, no document
// keeps tools, so nothing is current, nothing is offered and the folder
// holds no document.

Bool CustomTool_GetCurrent(ToolList** listOut, int32_t* indexOut) {
    if (listOut) *listOut = nullptr;
    if (indexOut) *indexOut = -1;
    return 0;
}

Bool CustomTool_SetCurrent(ToolList*, int32_t) { return 0; }

Bool CustomTool_IsNameFree(ToolList*, const UniChar*) { return 1; }

Bool CustomTool_AnyToolsAvailable(Bool) { return 0; }

Bool CustomTool_BuildMenu(void*, ToolMenu_BuildInfo* buildInfo, void*) {
    if (buildInfo) buildInfo->reservedMapArr = nullptr;
    return 0;
}

Bool CustomTool_HandleMenuChoice(void*, ToolMenu_BuildInfo*, BookRecord*, Bool) { return 0; }

void CustomTool_DisposeMenu(ToolMenu_BuildInfo* buildInfo) {
    if (buildInfo) buildInfo->reservedMapArr = nullptr;
}

void CustomTool_DisposeFolderTools() {}

// A stable partition of GivensInfo: the givens whose labels are used in
// tools first.  A tool sketch whose table does not fit its counts is left
// alone.
void CustomTool_SortGivens(Sketch* toolSketch) {
    if (!toolSketch || !toolSketch->GivensInfo || toolSketch->numGivens < 2) return;
    const int32_t n = toolSketch->numGivens;
    SketchGivenInfo* givens = toolSketch->GivensInfo;
    for (int32_t i = 1; i < n; ++i) {
        const SketchGivenInfo moving = givens[i];
        const Bool usesLabel = moving.obj && moving.obj->l.useInTools;
        if (!usesLabel) continue;
        int32_t j = i;
        while (j > 0 && !(givens[j - 1].obj && givens[j - 1].obj->l.useInTools)) {
            givens[j] = givens[j - 1];
            --j;
        }
        givens[j] = moving;
    }
}

Bool CustomTool_AskName(UniChar* nameOut, size_t capacity) {
    if (nameOut && capacity > 0) nameOut[0] = 0;
    return 0;
}

void OS_ScanToolFolder(Bool) {}

TnqErr OS_LoadToolDocument(const char*, const UniChar*) { return 0; }

void OS_ReportToolFolderScan() {}
