// Pictures and bitmaps: the PictureBlob that holds the pixels of a picture
// (in sketches, pasted or dropped, in formula text, and the built-in
// interface pictures), made from images, image files and pasteboard data,
// encoded as PNG for documents, clipped to polygons, recoloured, sampled
// for pixel maps and drawn through an affine matrix.
//
// Pixels: 8 bits a component, 32 bits a pixel, premultiplied alpha first,
// little-endian: in memory blue, green, red, alpha; read as a 32-bit value
// 0xAARRGGBB.  Three packed colour forms meet here and are kept apart:
//   0xAARRGGBB  a pixel of a blob (premultiplied)
//   0xFFRRGGBB  a transparent colour or a tint (OS_RGBToPackedARGB)
//   0xRRGGBBAA  a sampled colour (OS_PixelSampler_Sample), as pixel maps keep it
//
// Sizes from outside input (documents, drops, the pasteboard) are checked
// in 64 bits: a blob is at most kPictureMaxSide pixels a side and
// kPictureMaxPixels pixels in all, and the image reader refuses images
// whose decoding would need more (kPictureReaderLimitMB), so a small file
// that decodes to a huge image is refused, not allocated.
//
// Picture matrix: six doubles m0..m5; a point (x, y) of the image maps to
// (m0 x + m1 y + m2, m3 x + m4 y + m5) in the sketch.
//
// Main thread, except that the engine's workers may read pixel samplers
// while they compute pixel maps; a sampler only reads the blob's buffer.
#pragma once

#include "engine/base/types.h"
#include "engine/documents/stream.h"

struct CanvasDrawContext;
struct GCtx;
struct MFS_NodeStruct;
struct MFS_RenderingContext;
class QImage;

inline constexpr int32_t kPictureMaxSide = 16384;
inline constexpr int64_t kPictureMaxPixels = int64_t{64} * 1024 * 1024;
inline constexpr int kPictureReaderLimitMB = 256;

// Stored image chunks of documents.
inline constexpr uint32_t kPictureChunkImage = 8001;
inline constexpr uint32_t kPictureChunkImageAlt = 8003;

// The notice a document read gets for a picture replaced by the
// placeholder.
inline constexpr TnqErr kPictureMissingNotice = 4;

struct PictureBlob {
    uint8_t* pixels;       // Mem_Allocate'd, or null
    int32_t pixelWidth;
    int32_t pixelHeight;
    int32_t rowBytes;      // 4 x pixel width for buffers made here
    QImage* image;         // an image over the pixels (no copy), or null
    void* pngData;         // the PNG encoding, made once (a QByteArray), or null
    int32_t width;         // the size in points: the pixel size unless a file gave a resolution
    int32_t height;
};

struct PictureLock {
    const PictureBlob* blob;
};

struct PixelSampler {
    const PictureBlob* blob;
    const uint32_t* row;      // the row in use
    const uint32_t* nextRow;  // the row below, when a row boundary is sampled; else null
};

// ---- Making blobs ------------------------------------------------------------------------

// From a platform image: the blob is cleared, a width or height of 0
// becomes the image's, the image is drawn scaled into a new buffer with
// high interpolation; with a transparent colour (0xFFRRGGBB, null: none)
// and an image without transparent pixels of its own, every pixel whose
// red, green and blue agree with it in their top 5 bits becomes 0 and every
// other one opaque.  0; 39 when no pixels can be made (a size past the
// limits among them); 100 when no image can be made over them.
TnqErr OS_Bitmap_FromImage(const QImage& image, PictureBlob* blob, int32_t* width, int32_t* height,
                           const uint32_t* transparent);

// Reads the first image of the data (or, without data, of the file at the
// path, UTF-8), the type hint a format name ("png", "jpeg") or null;
// with useResolution a width or height still 0 becomes pixel size x 72 /
// dots per inch (rounded) when the source gives a resolution; then
// OS_Bitmap_FromImage.  101 when there is no source or no image.
TnqErr OS_Bitmap_FromImageSource(const uint8_t* data, size_t length, const char* filePath, const char* typeHint,
                                 PictureBlob* blob, int32_t* width, int32_t* height, const uint32_t* transparent,
                                 Bool useResolution);

// Reads byteCount bytes from the stream and makes the blob from the image
// they hold.  21 when they cannot be read, 39 when they are no image.
TnqErr OS_Picture_DecodeImageData(StreamID stream, PictureBlob* blob, uint32_t byteCount);

// Reads the next chunk header: a chunk of tag 8001 or 8003 holds image
// data, which becomes the blob (21 when it cannot be read, 39 when it is no
// image); any other chunk is skipped and then, unless skip is set, the blob
// gets the placeholder image (39 when it is missing) and the notice 4 is
// folded into *error.  The stream is left after the chunk.  Answers whether
// the error is not fatal.
Bool OS_Picture_ReadImageChunk(StreamID stream, Bool skip, intptr_t ignored, PictureBlob* blob, TnqErr* error);

// ---- Writing -------------------------------------------------------------------------------

// Encodes the blob's image as PNG once; 100 when it cannot.
TnqErr OS_Bitmap_EncodePNG(PictureBlob* blob);
// Encodes when needed and writes the PNG bytes to the stream (0: none);
// answers the stream's error (or the encoding's); *byteCount the PNG length.
TnqErr OS_Picture_WritePNG(StreamID stream, PictureBlob* blob, uint32_t* byteCount);
// The PNG bytes encoded so far (null before OS_Bitmap_EncodePNG).
const uint8_t* OS_Bitmap_PNGBytes(const PictureBlob* blob, size_t* length);
// 101: pictures cannot be written in that older format on this platform.
TnqErr OS_Picture_WriteTNQ4UniversalTriple(StreamID stream, PictureBlob* blob, const void* versionInfo);

// ---- Pixels ---------------------------------------------------------------------------------

// The part of the picture inside the polygon (n points in picture
// coordinates, top-left origin) in a blob of the polygon's bounding box
// clamped to the picture; *origin the box's top-left corner.  True when the
// result has an image.
Bool OS_Bitmap_ClipToPolygon(const PictureBlob* picture, PictureBlob* result, int32_t n, const double* points,
                             double origin[2]);
// The record copied with a new buffer of height x row bytes (contents
// undefined), without image and PNG data; false without memory.
Bool OS_Bitmap_AllocLike(const PictureBlob* source, PictureBlob* destination);
// A copy recoloured by the pixel tint (each pixel that is not 0 keeps its
// alpha a and takes the colour's channels, premultiplied as (a x channel +
// 127) / 255), with an image over it; false without memory or image.
Bool OS_Bitmap_CopyWithTransparentColor(const PictureBlob* source, PictureBlob* destination,
                                        const RGBColorStruct* color);
void OS_Bitmap_Dispose(PictureBlob* blob);
// An image over the pixels (no copy, no interpolation); the blob keeps it.
// Null without pixels.  The pixel format is ARGB32 premultiplied (0).
QImage* OS_Bitmap_MakeImage(PictureBlob* blob, int32_t pixelFormat);
void OS_Bitmap_FreePixels(PictureBlob* blob);
void OS_Bitmap_Attach(PictureBlob* blob, uint8_t* pixels, int32_t pixelWidth, int32_t pixelHeight, int32_t rowBytes);
Bool OS_Bitmap_LockPixels(const PictureBlob* blob, PictureLock* lock);
// The address of pixel (x, y); null for a point outside the pixels, so a
// caller can never read out of the buffer.
uint32_t* OS_Bitmap_PixelAddress(const PictureLock* lock, int32_t x, int32_t y);
void OS_Bitmap_UnlockPixels(PictureLock* lock);
// Whether both blobs have pixels of the same size and the same values.
Bool OS_Bitmap_PixelsEqual(const PictureBlob* a, const PictureBlob* b);
uint32_t OS_RGBToPackedARGB(const RGBColorStruct* color);

// ---- Samplers ----------------------------------------------------------------------------------

Bool OS_PixelSampler_New(const PictureBlob* blob, PixelSampler** out);
// y equal to the height is the last row; the row is trunc(y).  A whole y
// in 1..h - 2 (a boundary between two rows) keeps the next row as well.
void OS_PixelSampler_SetRow(PixelSampler* sampler, double y);
// x equal to the width is the last column; the column is trunc(x).  A
// whole x in 1..w - 2 averages the pixels at x and x + 1 of the row(s) in
// use; any other x takes the column's pixel, averaged with the next row's
// when two rows are in use.  *color is packed 0xRRGGBBAA.
void OS_PixelSampler_Sample(const PixelSampler* sampler, uint32_t* color, double x);
void OS_PixelSampler_Dispose(PixelSampler* sampler);

// ---- Drawing -------------------------------------------------------------------------------------

// Draws the blob's image through the picture matrix at alpha into the
// context, at its point size (the flip of a bottom-up context is not
// needed on this top-down one).
void OS_DrawBitmap(GCtx* context, const PictureBlob* blob, const double matrix[6], double alpha);
// The same into a formula-text rendering context at its opacity.
void MFS_OS_DrawPicture(const MFS_RenderingContext* context, const PictureBlob* blob, const double matrix[6]);

// ---- Interface pictures and resources -------------------------------------------------------

inline constexpr int kUIImageCount = 5;
// The blob of built-in picture 0..4 ("rdb_sketch", "rdb_doc",
// "rdb_folder", "param_flick_up", "param_flick_down"), loaded on first use;
// null for another number or a missing resource.
const PictureBlob* OS_GetUIImage(int32_t number);
void OS_DisposeUIImages();
// The image of an application resource image (":/images/<name>"; the JPEG
// flag is accepted, the reader knows the format); with a blob, the pixels
// are copied into it and the blob's image answered.  Null on failure (the
// blob's pixels then freed).
const QImage* OS_LoadResourceImage(const char* name, Bool jpeg, PictureBlob* blob);
// Fills the rectangle light grey unless keepBackground, then draws the tree.
void OS_DrawFormulaBox(const MFS_RenderingContext* context, MFS_NodeStruct* tree, const INT_Rect* rect,
                       Bool keepBackground);
