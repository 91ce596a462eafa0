// Pictures (object kind 16): bitmap images placed in the sketch by an
// affine map.
//
// Declared here so far: what the object core asks of a picture.  Until the
// picture kind is in, no picture allows moving it.
#pragma once

#include "engine/base/types.h"

struct GCtx;
struct SharedStore;

// The picture's own class flag that allows moving it with the motions.
Bool Picture_AllowsMoving(GObjRef picture);

// Brings the picture's anchored flag in line with its relation (anchored
// to a point or free), after a merge or split changed it.  Until the
// picture kind is in, pictures carry no such flag and nothing changes.
void Picture_UpdateAnchoredFlag(GObjRef picture);

// ---- What the renderer asks (least forms until the kind is in) ------------------------

// The process-wide shared picture store that holds every picture's image
// (a PictureBlob, platform/pictures.h) under the handle a picture keeps:
// the one installed, null until one is (Picture_ImageStore installs its
// own on first use).  A store installed from outside is the installer's.
SharedStore* Picture_GetStore();
void Picture_SetStore(SharedStore* store);

// The range of crop handles the picture shows: false unless it is
// selected, exists and is of construction kind (relation) 0 or 97
// (handles 0..3) or 96 (handle 2 only).
Bool Picture_GetCropHandleRange(GObjRef picture, int32_t* first, int32_t* last);

// Recolours pixels (0xAARRGGBB, premultiplied when premultiply is set,
// rowBytes apart): every pixel that is not 0 keeps its alpha a and takes the
// colour's red, green and blue (packed 0xFFRRGGBB), each premultiplied as
// (a x channel + 127) / 255 with the flag.
void Picture_TintPixels(uint8_t* pixels, int32_t width, int32_t height, int32_t rowBytes, Bool premultiply,
                        uint32_t packedColor);

// One stored sample of a picture (image class 6): its placement.
struct PictureSample {
    uint8_t exists;
    double matrix[6];
    RealPoint corners[4];
    INT_Rect geomBounds;
};

// Draws every sampled instance of the owner in the owner's appearance
// (mode 0 draw, 1 selection marks, 2 print draw) through
// OS_DrawObjectAlongPath, restoring the prototype's geometry afterwards.
void Picture_DrawSampledInstances(GCtx* context, GObjRef owner, int32_t mode);

// Whether the picture relation derives its picture from another object.
Bool Picture_IsDerivedKind(uint32_t relation);
// The new picture takes a shared reference to the source's image,
// releasing its own.  Until pictures keep images, nothing is shared.
void Picture_ShareImage(GObjRef picture, GObjRef source);

// ---- Images --------------------------------------------------------------------------
//
// The image store (picture_store.cpp): the engine's shared store of picture
// images (PictureBlob records owned by the store), equal images held once.

// The installed picture store (Picture_GetStore); when none is, the
// engine's own, made on first use and installed; null when memory is
// short.  Picture_DisposeImageStore releases the engine's own store and
// every image in it (engine shutdown).
SharedStore* Picture_ImageStore();
void Picture_DisposeImageStore();

// The store's procedures: width x 256 + height; equal sizes and pixels;
// dispose the blob and its record.
uint64_t Picture_HashImage(const void* blob);
Bool Picture_ImagesEqual(const void* a, const void* b);
void Picture_FreeImage(void* blob);

// The image handle of a picture object that owns its image; 0 for any other
// object.  Until the picture kind is in, no object holds an image.
int32_t Picture_ImageHandle(GObjRef picture);

// ---- New pictures from images (least forms until the kind is in) --------------------
//
// The image is the platform's image source: on this platform a PictureBlob
// (platform/pictures.h) that the caller has read and keeps; null stands for
// the general pasteboard.  tint: the image takes the tint colour of the
// application preferences.

// A new picture from the image at the position (mode 0 centred on it, 1
// and 3 its top-left there, 2 attached to the selected points); 1 when a
// picture was made.  Until the picture kind is in, none is made: 0.
Bool Picture_NewFromImage(void* image, const INT_Point* position, uint32_t mode, Bool tint);
// On a point a new picture anchored there, on a picture its image
// replaced; 1 when done.  Until the picture kind is in: 0.
Bool Picture_PasteOntoObject(void* image, GObjRef target, Bool tint);
