// The print settings a printable sketch view offers to the print panel's
// accessory pane.
#pragma once

#include <cstdint>

class QObject;

class SketchPrintSetupProtocol {
public:
    // printSize: 0 actual size, 1 scaled to fit the page.
    static constexpr int32_t kPrintActualSize = 0;
    static constexpr int32_t kPrintScaledToFit = 1;
    // printRegion: 0 the area the sketch window shows, 1 all objects
    // without large plots, 2 all objects with them.
    static constexpr int32_t kRegionWindowView = 0;
    static constexpr int32_t kRegionAllObjects = 1;
    static constexpr int32_t kRegionAllObjectsExtended = 2;

    virtual int32_t printSize() const = 0;
    virtual void setPrintSize(int32_t size) = 0;
    virtual int32_t printRegion() const = 0;
    virtual void setPrintRegion(int32_t region) = 0;
    virtual void chooseDefaultPrintSize() = 0;
    // 1 when region 2 (all objects with large plots) is not empty.
    virtual uint8_t hasLargePlots() const = 0;
    // The object behind the settings, so that a holder can see it go.
    virtual QObject* setupObject() = 0;

protected:
    ~SketchPrintSetupProtocol() = default;
};
