/*
 * Sets all three output bytes to zero, whatever the value, range or scheme.
 */
#include "engine/calc/pixelmap.h"

void Color_FromValue(double, double, double, uint32_t, uint32_t, uint8_t rgb[3]) { rgb[0] = rgb[1] = rgb[2] = 0; }

void Color_FromThreeValues(double, double, double, double, double, uint32_t, uint32_t, uint8_t rgb[3]) {
    rgb[0] = rgb[1] = rgb[2] = 0;
}
