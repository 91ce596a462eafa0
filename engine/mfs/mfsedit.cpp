#include "engine/mfs/mfsedit.h"

Bool MFSEdit_BlinkCaret(MFSEditSession*) { return 0; }

Bool MFSEdit_GetSessionRect(MFSEditSession*, INT_Rect*) { return 0; }
