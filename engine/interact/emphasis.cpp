#include "engine/interact/emphasis.h"

EmphasisRecord* Emphasis_Start(GObjRef const*, uint32_t, uint32_t) { return nullptr; }

Bool Emphasis_StageTick(EmphasisRecord*) { return 0; }

void Emphasis_FadeObjects(GObjRef, uint32_t, Bool) {}

EmphasisRecord* Emphasis_NewFlash(uint32_t, GObjRef) { return nullptr; }

void Emphasis_DisposeFlash(EmphasisRecord*) {}

void Emphasis_DrawMarquee(const INT_Rect*, Sketch*, GCtx*) {}

void Emphasis_DrawTextFrame(const INT_Rect*, Sketch*, GCtx*, Bool) {}

void Emphasis_DrawMergeStar(GCtx*, const INT_Rect*, RealPoint, double) {}

void Mark_DrawArcShape(GCtx*, RealPoint, double, double, double, uint32_t, const RGBColorStruct*,
                       const RGBColorStruct*, uint32_t, double, double) {}

void Mark_DrawRightAngleShape(GCtx*, const RealPoint*, uint32_t, const RGBColorStruct*, const RGBColorStruct*,
                              uint32_t, double, double) {}
