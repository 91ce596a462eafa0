#include "engine/interact/balloon.h"

void InfoBalloon_CloseAll() {}

Bool InfoBalloon_IdleStep() { return 0; }
