// Pictures and bitmaps on QImage: a blob's image is a QImage over the
// blob's own buffer (no copy); reading goes through QImageReader with an
// allocation limit, writing through QImageWriter into a byte array.
#include "platform/pictures.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>

#include "engine/base/err.h"
#include "engine/base/mem.h"
#include "engine/mfs/mfs.h"
#include "engine/objects/picture.h"
#include "platform/gctx.h"
#include "platform/mfsos.h"

namespace {

// Turns encoded pictures into PictureBlobs and draws, clips, samples and re-encodes them. Bytes,
// files and built-in resources are decoded by ReadFirstImage, then OS_Bitmap_FromImage paints the
// result into a premultiplied ARGB buffer and OS_Bitmap_MakeImage wraps a QImage around it. A blob
// owns its buffer, that wrapper and a cached PNG; the wrapper must go before the buffer, and the
// PNG must be dropped when the pixels change. Blobs also carry two sizes: pixelWidth by
// pixelHeight for the buffer, width by height for the space the picture covers.
constexpr TnqErr kErrNotReadable = 21;
constexpr TnqErr kErrNoPixels = 39;
constexpr TnqErr kErrNoMemory = 100;
constexpr TnqErr kErrNoSource = 101;

// Masks a pixel down to the top five bits of red, green and blue and drops alpha, so near colours
// compare equal: 0xF8FAFF and 0xFFFFFF both become 0xF8F8F8.
constexpr uint32_t kTopFiveBits = 0xF8F8F8;
constexpr double kPointsPerInch = 72.0;
constexpr double kMetresPerInch = 0.0254;
// Light grey behind a formula box.
constexpr double kFormulaBoxGrey = 0.9;

const char* const kUIImageNames[kUIImageCount] = {
    "rdb_sketch.png", "rdb_doc.png", "rdb_folder.png", "param_flick_up.png", "param_flick_down.png",
};
PictureBlob* gUIImages[kUIImageCount] = {};

constexpr const char* kPlaceholderName = "missingPictGObjPlaceholder.png";

// Whether a size may be given pixels: each side 1..kPictureMaxSide and the
// whole within kPictureMaxPixels, in 64 bits.
bool SizeAllowed(int64_t w, int64_t h) {
    return w >= 1 && h >= 1 && w <= kPictureMaxSide && h <= kPictureMaxSide && w * h <= kPictureMaxPixels;
}

// pngData is an untyped pointer to a QByteArray allocated by OS_Bitmap_EncodePNG. Deleting it has
// to go through this cast so that the destructor runs.
QByteArray* PNGOf(const PictureBlob* blob) { return static_cast<QByteArray*>(blob->pngData); }

// Drops what was derived from the pixels and keeps the pixels themselves, for a caller about to
// redraw into the same buffer.
void ReleaseImageAndPNG(PictureBlob* blob) {
    delete blob->image;
    blob->image = nullptr;
    delete PNGOf(blob);
    blob->pngData = nullptr;
}

// A buffer of w x 4 x h zero bytes for the blob.
bool AllocatePixels(PictureBlob* blob, int32_t w, int32_t h) {
    if (!SizeAllowed(w, h)) return false;
    const size_t bytes = static_cast<size_t>(w) * 4 * static_cast<size_t>(h);
    auto* pixels = static_cast<uint8_t*>(Mem_Allocate(bytes, kMemZeroFill));
    if (!pixels) return false;
    // Overwrites the blob's pixel pointer without freeing an earlier buffer, so callers dispose of
    // the blob first. They also set width and height, which stay untouched here.
    OS_Bitmap_Attach(blob, pixels, w, h, w * 4);
    return true;
}

// The image's own alpha makes some part of it transparent.
bool HasTransparency(const QImage& image) {
    // An alpha channel alone is not enough: a picture whose pixels are all opaque still counts as
    // having no transparency, and a transparent colour can then be applied to it.
    if (!image.hasAlphaChannel()) return false;
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(row[x]) < 255) return true;
    }
    return false;
}

// The offset is computed in size_t because y times rowBytes may not fit 32 bits. There is no range
// check; y must lie within the blob's pixel rows.
uint32_t* Row(const PictureBlob* blob, int32_t y) {
    return reinterpret_cast<uint32_t*>(blob->pixels + static_cast<size_t>(y) * static_cast<size_t>(blob->rowBytes));
}

QImage ReadFirstImage(QImageReader* reader, const char* typeHint) {
    // Set before anything is decoded. It is the remaining bound on memory for formats that cannot
    // tell their size in advance.
    reader->setAllocationLimit(kPictureReaderLimitMB);
    if (typeHint && *typeHint) reader->setFormat(typeHint);
    // Orientation stored in the file's metadata is not applied; the pixels come in as they are
    // stored.
    reader->setAutoTransform(false);
    // Asks for the size before decoding, so an oversized picture is refused without allocating its
    // pixels. An invalid size only means that the format did not tell, and reading goes on.
    const QSize size = reader->size();
    if (size.isValid() && !SizeAllowed(size.width(), size.height())) return QImage();
    return reader->read();
}

}  // namespace

// ---- Making blobs ------------------------------------------------------------------------

TnqErr OS_Bitmap_FromImage(const QImage& image, PictureBlob* blob, int32_t* width, int32_t* height,
                           const uint32_t* transparent) {
    if (!blob) return kErrNoPixels;
    // Releases the blob's old contents, so it must be zero-filled or hold a valid picture on
    // entry. After a failure the old picture is gone.
    OS_Bitmap_Dispose(blob);
    if (image.isNull()) return kErrNoPixels;
    // A zero or missing size means the image's own, for each side separately: an 800 x 600 image
    // with *width = 400 and *height = 0 becomes 400 x 600, not 400 x 300.
    const int32_t w = width && *width ? *width : image.width();
    const int32_t h = height && *height ? *height : image.height();
    if (!AllocatePixels(blob, w, h)) return kErrNoPixels;
    {
        // The painter works straight on the blob's zeroed buffer. The block ends it before the
        // rows below are read and changed directly.
        QImage target(blob->pixels, w, h, blob->rowBytes, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&target);
        if (!painter.isActive()) {
            OS_Bitmap_FreePixels(blob);
            return kErrNoPixels;
        }
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(QRectF(0, 0, w, h), image);
    }
    // The colour key applies only to pictures without transparency of their own, and it is
    // compared after scaling, against the pixels just drawn.
    if (transparent && !HasTransparency(image)) {
        const uint32_t key = *transparent & kTopFiveBits;
        for (int32_t y = 0; y < h; ++y) {
            // With white as the key, 0xFFFAFCFF matches and becomes 0, fully transparent;
            // 0xFFF0F0F0 does not match and is kept with its alpha forced to 255.
            uint32_t* row = Row(blob, y);
            for (int32_t x = 0; x < w; ++x)
                row[x] = (row[x] & kTopFiveBits) == key ? 0u : (row[x] | 0xFF000000u);
        }
    }
    blob->width = w;
    blob->height = h;
    if (width) *width = w;
    if (height) *height = h;
    if (!OS_Bitmap_MakeImage(blob, 0)) {
        OS_Bitmap_FreePixels(blob);
        return kErrNoMemory;
    }
    return 0;
}

TnqErr OS_Bitmap_FromImageSource(const uint8_t* data, size_t length, const char* filePath, const char* typeHint,
                                 PictureBlob* blob, int32_t* width, int32_t* height, const uint32_t* transparent,
                                 Bool useResolution) {
    QImage image;
    // Memory takes precedence: filePath is looked at only when data is null.
    if (data) {
        if (length == 0 || length > static_cast<size_t>(INT32_MAX)) return kErrNoSource;
        // Wraps the caller's bytes without copying. That is enough because the image is fully
        // decoded before this block ends.
        QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(length));
        QBuffer buffer(&bytes);
        if (!buffer.open(QIODevice::ReadOnly)) return kErrNoSource;
        QImageReader reader(&buffer);
        image = ReadFirstImage(&reader, typeHint);
    } else if (filePath) {
        QFile file(QString::fromUtf8(filePath));
        if (!file.open(QIODevice::ReadOnly)) return kErrNoSource;
        QImageReader reader(&file);
        image = ReadFirstImage(&reader, typeHint);
    } else {
        return kErrNoSource;
    }
    if (image.isNull()) return kErrNoSource;
    // A size of 0 is still open here; nonzero sizes from the caller are never replaced by the
    // resolution.
    int32_t w = width ? *width : 0, h = height ? *height : 0;
    if (useResolution) {
        // Qt gives an image without a stated resolution its default one;
        // only a resolution that differs from that was stated by the file.
        const int defaultDpm = QImage(1, 1, QImage::Format_ARGB32).dotsPerMeterX();
        const double dpiX = image.dotsPerMeterX() * kMetresPerInch, dpiY = image.dotsPerMeterY() * kMetresPerInch;
        const bool stated = image.dotsPerMeterX() != defaultDpm || image.dotsPerMeterY() != defaultDpm;
        if (stated && dpiX > 0.0 && dpiY > 0.0) {
            // Converts pixels to points: 600 pixels at 300 dpi give 600 * 72 / 300 = 144. The cap
            // of 1e9 keeps the rounded value within int32_t. A result that rounds to 0 makes
            // OS_Bitmap_FromImage fall back to the pixel size.
            if (w == 0) w = static_cast<int32_t>(std::lround(std::min(image.width() * kPointsPerInch / dpiX, 1e9)));
            if (h == 0) h = static_cast<int32_t>(std::lround(std::min(image.height() * kPointsPerInch / dpiY, 1e9)));
        }
    }
    const TnqErr err = OS_Bitmap_FromImage(image, blob, &w, &h, transparent);
    // Written after a failure too, so the sizes alone do not show that a picture was made.
    if (width) *width = w;
    if (height) *height = h;
    return err;
}

TnqErr OS_Picture_DecodeImageData(StreamID stream, PictureBlob* blob, uint32_t byteCount) {
    void* block = nullptr;
    if (byteCount == 0 || Stream_ReadIntoNewBlock(stream, &block, byteCount, 0) != 0 || !block) return kErrNotReadable;
    int32_t w = 0, h = 0;
    const TnqErr err =
        OS_Bitmap_FromImageSource(static_cast<const uint8_t*>(block), byteCount, nullptr, nullptr, blob, &w, &h, nullptr, 0);
    Mem_Free(block);
    // kErrNotReadable is kept for a block that could not be read. Once the bytes are off the
    // stream, a decoding failure becomes kErrNoPixels, or kErrNoMemory; OS_Picture_ReadImageChunk
    // relies on the difference to know where the stream stands.
    return err == 0 ? 0 : (err == kErrNoMemory ? kErrNoMemory : kErrNoPixels);
}

Bool OS_Picture_ReadImageChunk(StreamID stream, Bool skip, intptr_t, PictureBlob* blob, TnqErr* error) {
    TnqErr local = 0;
    // Errors collect in the caller's variable when there is one. The return value judges that
    // collected error, so a fatal one noted earlier also gives 0.
    TnqErr* err = error ? error : &local;
    uint32_t tag = 0, length = 0, padded = 0;
    const TnqErr header = Stream_ReadChunkHeader(stream, &tag, &length, &padded);
    if (header != 0) {
        TnqErr_Note(err, header);
        return TnqErr_IsFatal(*err) ? 0 : 1;
    }
    if (tag == kPictureChunkImage || tag == kPictureChunkImageAlt) {
        const TnqErr decoded = OS_Picture_DecodeImageData(stream, blob, length);
        TnqErr_Note(err, decoded);
        // Chunks are padded: with length 13 and padded 16, three more bytes are skipped to reach
        // the next header. This happens even when the picture could not be decoded, as its bytes
        // have been consumed.
        if (decoded != kErrNotReadable && padded > length) TnqErr_Note(err, Stream_Skip(stream, padded - length));
        return TnqErr_IsFatal(*err) ? 0 : 1;
    }
    // A chunk of another kind is passed over whole. Unless the caller is only skipping, the blob
    // gets the placeholder picture and the missing-picture notice is recorded.
    TnqErr_Note(err, Stream_Skip(stream, padded));
    if (!skip) {
        if (!OS_LoadResourceImage(kPlaceholderName, 0, blob)) TnqErr_Note(err, kErrNoPixels);
        TnqErr_Note(err, kPictureMissingNotice);
    }
    return TnqErr_IsFatal(*err) ? 0 : 1;
}

// ---- Writing -------------------------------------------------------------------------------

TnqErr OS_Bitmap_EncodePNG(PictureBlob* blob) {
    if (!blob || !blob->image) return kErrNoMemory;
    // The encoding is made once and reused. Code that changes the pixels must release pngData, or
    // the old picture is written out.
    if (blob->pngData) return 0;
    auto* bytes = new (std::nothrow) QByteArray;
    if (!bytes) return kErrNoMemory;
    QBuffer buffer(bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(*blob->image)) {
        delete bytes;
        return kErrNoMemory;
    }
    // Stored only after a complete write, so a failed encoding never stays behind as the cached
    // one.
    blob->pngData = bytes;
    return 0;
}

// Lends out the cached encoding without making one: the result is null until OS_Bitmap_EncodePNG
// has succeeded, and the pointer lasts only as long as the blob's cached PNG.
const uint8_t* OS_Bitmap_PNGBytes(const PictureBlob* blob, size_t* length) {
    const QByteArray* png = blob ? PNGOf(blob) : nullptr;
    if (length) *length = png ? static_cast<size_t>(png->size()) : 0;
    return png ? reinterpret_cast<const uint8_t*>(png->constData()) : nullptr;
}

TnqErr OS_Picture_WritePNG(StreamID stream, PictureBlob* blob, uint32_t* byteCount) {
    if (byteCount) *byteCount = 0;
    const TnqErr encoded = OS_Bitmap_EncodePNG(blob);
    if (encoded) return encoded;
    const QByteArray* png = PNGOf(blob);
    if (png->size() > INT32_MAX) return kErrNoMemory;
    if (byteCount) *byteCount = static_cast<uint32_t>(png->size());
    // Without a stream this only measures. A later call with a stream writes the same cached
    // bytes, so the count still holds.
    if (!stream) return 0;
    return Stream_Write(stream, png->constData(), static_cast<uint32_t>(png->size()));
}

TnqErr OS_Picture_WriteTNQ4UniversalTriple(StreamID, PictureBlob*, const void*) { return kErrNoSource; }

// ---- Pixels ---------------------------------------------------------------------------------

Bool OS_Bitmap_ClipToPolygon(const PictureBlob* picture, PictureBlob* result, int32_t n, const double* points,
                             double origin[2]) {
    if (!picture || !picture->image || !result || !points || n < 3) return 0;
    double minX = points[0], maxX = points[0], minY = points[1], maxY = points[1];
    for (int32_t i = 1; i < n; ++i) {
        minX = std::min(minX, points[2 * i]);
        maxX = std::max(maxX, points[2 * i]);
        minY = std::min(minY, points[2 * i + 1]);
        maxY = std::max(maxY, points[2 * i + 1]);
    }
    if (!std::isfinite(minX) || !std::isfinite(maxX) || !std::isfinite(minY) || !std::isfinite(maxY)) return 0;
    // The bounds are rounded outward to whole units and cut to the picture: x from 10.3 to 20.6
    // gives left 10, right 21 and a width of 11. A polygon outside the picture leaves less than
    // one unit and is refused.
    const double left = std::max(0.0, std::floor(minX)), top = std::max(0.0, std::floor(minY));
    const double right = std::min<double>(picture->width, std::ceil(maxX));
    const double bottom = std::min<double>(picture->height, std::ceil(maxY));
    if (right - left < 1.0 || bottom - top < 1.0) return 0;
    const int32_t w = static_cast<int32_t>(right - left), h = static_cast<int32_t>(bottom - top);
    // A result of the right size keeps its buffer, which saves an allocation on repeated clipping.
    // It must be a different blob from picture, whose image is still drawn below.
    if (result->pixels && result->pixelWidth == w && result->pixelHeight == h && result->width == w &&
        result->height == h) {
        ReleaseImageAndPNG(result);
    } else {
        OS_Bitmap_Dispose(result);
        if (!AllocatePixels(result, w, h)) return 0;
        result->width = w;
        result->height = h;
    }
    {
        QImage target(result->pixels, w, h, result->rowBytes, QImage::Format_ARGB32_Premultiplied);
        // Needed for a reused buffer, which still holds the previous clip.
        target.fill(Qt::transparent);
        QPainter painter(&target);
        painter.setRenderHint(QPainter::Antialiasing, true);
        QPainterPath clip;
        // Where the outline overlaps itself, an area enclosed twice is left out.
        clip.setFillRule(Qt::OddEvenFill);
        // Vertices move from picture coordinates to those of the result: with left 10 and top 5,
        // the point (12.5, 7) becomes (2.5, 2).
        clip.moveTo(points[0] - left, points[1] - top);
        for (int32_t i = 1; i < n; ++i) clip.lineTo(points[2 * i] - left, points[2 * i + 1] - top);
        clip.closeSubpath();
        painter.setClipPath(clip);
        // Draws the whole picture at its width by height, shifted by the same offset; the clip
        // path decides what remains.
        painter.drawImage(QRectF(-left, -top, picture->width, picture->height), *picture->image);
    }
    // Tells the caller where the result's top left corner lies in the picture, for placing it
    // back.
    if (origin) {
        origin[0] = left;
        origin[1] = top;
    }
    return OS_Bitmap_MakeImage(result, 0) ? 1 : 0;
}

Bool OS_Bitmap_AllocLike(const PictureBlob* source, PictureBlob* destination) {
    if (!source || !destination || source->rowBytes < 4 * static_cast<int64_t>(source->pixelWidth) ||
        !SizeAllowed(source->pixelWidth, source->pixelHeight))
        return 0;
    // Uses the source's rowBytes, padding included, so that whole rows can be copied across with a
    // single memcpy.
    const size_t bytes = static_cast<size_t>(source->pixelHeight) * static_cast<size_t>(source->rowBytes);
    auto* pixels = static_cast<uint8_t*>(Mem_Allocate(bytes, 0));
    if (!pixels) return 0;
    *destination = *source;
    // The struct copy also copied the source's owned pointers. They are replaced at once, or both
    // blobs would free the same objects. Whatever destination owned before is not released, so it
    // should come in empty.
    destination->pixels = pixels;
    destination->image = nullptr;
    destination->pngData = nullptr;
    return 1;
}

Bool OS_Bitmap_CopyWithTransparentColor(const PictureBlob* source, PictureBlob* destination,
                                        const RGBColorStruct* color) {
    if (!source || !source->pixels || !color || !OS_Bitmap_AllocLike(source, destination)) return 0;
    std::memcpy(destination->pixels, source->pixels,
                static_cast<size_t>(source->pixelHeight) * static_cast<size_t>(source->rowBytes));
    Picture_TintPixels(destination->pixels, destination->pixelWidth, destination->pixelHeight, destination->rowBytes, 1,
                       OS_RGBToPackedARGB(color));
    if (!OS_Bitmap_MakeImage(destination, 0)) {
        OS_Bitmap_FreePixels(destination);
        return 0;
    }
    return 1;
}

// Frees what the blob owns but not the PictureBlob itself, and leaves its size fields as they
// were.
void OS_Bitmap_Dispose(PictureBlob* blob) {
    if (!blob) return;
    ReleaseImageAndPNG(blob);
    OS_Bitmap_FreePixels(blob);
}

QImage* OS_Bitmap_MakeImage(PictureBlob* blob, int32_t) {
    // A refusal here returns before the old image is deleted, so an existing wrapper stays in
    // place.
    if (!blob || !blob->pixels || !SizeAllowed(blob->pixelWidth, blob->pixelHeight) ||
        blob->rowBytes < 4 * static_cast<int64_t>(blob->pixelWidth))
        return nullptr;
    delete blob->image;
    // The QImage neither copies nor owns the buffer, so the pixels must stay allocated for as long
    // as it exists.
    blob->image = new (std::nothrow)
        QImage(blob->pixels, blob->pixelWidth, blob->pixelHeight, blob->rowBytes, QImage::Format_ARGB32_Premultiplied);
    // Qt reports unusable parameters as a null image. Turning that into a null pointer leaves
    // callers one thing to test.
    if (blob->image && blob->image->isNull()) {
        delete blob->image;
        blob->image = nullptr;
    }
    return blob->image;
}

// Leaves a cached PNG alone; OS_Bitmap_Dispose releases that as well.
void OS_Bitmap_FreePixels(PictureBlob* blob) {
    if (!blob) return;
    // The image reads the pixels: it goes first.
    delete blob->image;
    blob->image = nullptr;
    Mem_Free(blob->pixels);
    blob->pixels = nullptr;
}

// Only records the buffer. It must come from Mem_Allocate, since OS_Bitmap_FreePixels returns it
// with Mem_Free, and OS_Bitmap_MakeImage has to follow before the blob can be drawn.
void OS_Bitmap_Attach(PictureBlob* blob, uint8_t* pixels, int32_t pixelWidth, int32_t pixelHeight, int32_t rowBytes) {
    blob->pixels = pixels;
    blob->pixelWidth = pixelWidth;
    blob->pixelHeight = pixelHeight;
    blob->rowBytes = rowBytes;
}

// Takes no real lock: it notes the blob for OS_Bitmap_PixelAddress and tells whether there are
// pixels to reach.
Bool OS_Bitmap_LockPixels(const PictureBlob* blob, PictureLock* lock) {
    lock->blob = blob;
    return blob && blob->pixels ? 1 : 0;
}

uint32_t* OS_Bitmap_PixelAddress(const PictureLock* lock, int32_t x, int32_t y) {
    const PictureBlob* blob = lock ? lock->blob : nullptr;
    if (!blob || !blob->pixels || x < 0 || y < 0 || x >= blob->pixelWidth || y >= blob->pixelHeight) return nullptr;
    return Row(blob, y) + x;
}

void OS_Bitmap_UnlockPixels(PictureLock*) {}

Bool OS_Bitmap_PixelsEqual(const PictureBlob* a, const PictureBlob* b) {
    if (!a || !b || !a->pixels || !b->pixels) return 0;
    if (a->pixelWidth != b->pixelWidth || a->pixelHeight != b->pixelHeight) return 0;
    // Compares row by row, and only the visible part, so blobs with different rowBytes can be
    // equal and padding bytes do not matter.
    for (int32_t y = 0; y < a->pixelHeight; ++y)
        if (std::memcmp(Row(a, y), Row(b, y), static_cast<size_t>(a->pixelWidth) * 4) != 0) return 0;
    return 1;
}

uint32_t OS_RGBToPackedARGB(const RGBColorStruct* color) {
    // Keeps the high byte of each 16-bit channel and makes the colour opaque: red 0xFFFF, green
    // 0x8000, blue 0 give 0xFFFF8000.
    return 0xFF000000u | (uint32_t{color->red} >> 8 << 16) | (uint32_t{color->green} >> 8 << 8) | (color->blue >> 8);
}

// ---- Samplers ----------------------------------------------------------------------------------

Bool OS_PixelSampler_New(const PictureBlob* blob, PixelSampler** out) {
    *out = nullptr;
    if (!blob || !blob->pixels || blob->pixelWidth < 1 || blob->pixelHeight < 1) return 0;
    auto* sampler = static_cast<PixelSampler*>(Mem_Allocate(sizeof(PixelSampler), kMemZeroFill));
    if (!sampler) return 0;
    // The sampler borrows the blob, whose pixels must outlive it. It starts on row 0 with no
    // second row, thanks to the zero fill; OS_PixelSampler_SetRow moves it before samples are
    // taken from another row.
    sampler->blob = blob;
    sampler->row = Row(blob, 0);
    *out = sampler;
    return 1;
}

void OS_PixelSampler_SetRow(PixelSampler* sampler, double y) {
    const PictureBlob* blob = sampler->blob;
    const int32_t h = std::min(blob->height, blob->pixelHeight);
    if (!(y >= 0.0)) y = 0.0;  // NaN too
    if (y >= h) y = h - 1;
    // The clamp also covers a blob whose height is 0, where the line above has produced -1.
    const int32_t row = std::clamp(static_cast<int32_t>(y), 0, blob->pixelHeight - 1);
    sampler->row = Row(blob, row);
    // A whole y lies on the border of two rows and picks both, except at the first and last row.
    // With h = 10, y = 3 uses rows 3 and 4, while 3.5 uses row 3 alone and 9 uses row 9 alone.
    sampler->nextRow = (y == std::floor(y) && row >= 1 && row <= h - 2) ? Row(blob, row + 1) : nullptr;
}

namespace {
// A premultiplied pixel 0xAARRGGBB as 0xRRGGBBAA, averaged over n pixels.
uint32_t Average(const uint32_t* pixels, int n) {
    uint32_t a = 0, r = 0, g = 0, b = 0;
    for (int i = 0; i < n; ++i) {
        a += pixels[i] >> 24;
        r += (pixels[i] >> 16) & 0xFF;
        g += (pixels[i] >> 8) & 0xFF;
        b += pixels[i] & 0xFF;
    }
    // Division truncates, and n must be at least 1. The pixels 0xFF102030 and 0xFF304050 average
    // to 0x203040FF; the colours remain premultiplied.
    return ((r / n) << 24) | ((g / n) << 16) | ((b / n) << 8) | (a / n);
}
}  // namespace

void OS_PixelSampler_Sample(const PixelSampler* sampler, uint32_t* color, double x) {
    const PictureBlob* blob = sampler->blob;
    const int32_t w = std::min(blob->width, blob->pixelWidth);
    if (!(x >= 0.0)) x = 0.0;
    if (x >= w) x = w - 1;
    const int32_t column = std::clamp(static_cast<int32_t>(x), 0, blob->pixelWidth - 1);
    uint32_t pick[4];
    int n = 0;
    // The same border rule as for rows. When x and y are both whole and away from the edges, two
    // columns of two rows fill all four places of pick.
    const bool between = x == std::floor(x) && column >= 1 && column <= w - 2;
    for (const uint32_t* row : {sampler->row, sampler->nextRow}) {
        if (!row) continue;
        pick[n++] = row[column];
        if (between) pick[n++] = row[column + 1];
    }
    *color = Average(pick, n);
}

void OS_PixelSampler_Dispose(PixelSampler* sampler) { Mem_Free(sampler); }

// ---- Drawing -------------------------------------------------------------------------------------

void OS_DrawBitmap(GCtx* context, const PictureBlob* blob, const double matrix[6], double alpha) {
    if (!context || !blob || !blob->image || !matrix || blob->pixelWidth < 1 || blob->pixelHeight < 1) return;
    // Saved and restored around the drawing so that neither the transform nor the alpha reaches
    // what the caller draws next.
    GCtx_SaveState(context);
    // The matrix maps image points (rows downward, like the sketch's) to
    // sketch points, so no flip is needed on a top-down context.
    const double through[6] = {matrix[0], matrix[3], matrix[1], matrix[4], matrix[2], matrix[5]};
    // The six values are reordered from rows to columns: {1, 0, 50, 0, 1, 20} arrives as {1, 0, 0,
    // 1, 50, 20}.
    GCtx_ConcatTransform(context, through);
    if (alpha != 1.0) GCtx_SetAlpha(context, alpha);
    // The image covers its point size, whatever its pixel size.
    const double w = blob->width > 0 ? blob->width : blob->pixelWidth;
    const double h = blob->height > 0 ? blob->height : blob->pixelHeight;
    // Scales pixels to points: 200 x 100 pixels shown at 100 x 50 get a factor of 0.5 each way.
    const double place[6] = {w / blob->pixelWidth, 0, 0, h / blob->pixelHeight, 0, 0};
    GCtx_DrawImage(context, *blob->image, place);
    GCtx_RestoreState(context);
}

void MFS_OS_DrawPicture(const MFS_RenderingContext* context, const PictureBlob* blob, const double matrix[6]) {
    if (!context) return;
    GCtx* gc = MFS_OS_ContextFor(context->m.MfsOS_Ptr, 0);
    OS_DrawBitmap(gc, blob, matrix, context->opacity);
}

// ---- Interface pictures and resources -------------------------------------------------------

const PictureBlob* OS_GetUIImage(int32_t number) {
    if (number < 0 || number >= kUIImageCount) return nullptr;
    if (gUIImages[number]) return gUIImages[number];
    // The zero fill matters: loading first disposes of the blob's contents, which would otherwise
    // be stray pointers.
    auto* blob = static_cast<PictureBlob*>(Mem_Allocate(sizeof(PictureBlob), kMemZeroFill));
    if (!blob) return nullptr;
    if (!OS_LoadResourceImage(kUIImageNames[number], 0, blob)) {
        Mem_Free(blob);
        return nullptr;
    }
    gUIImages[number] = blob;
    return blob;
}

void OS_DisposeUIImages() {
    // Iterates by reference so that each slot is really cleared, and a later OS_GetUIImage loads
    // the picture afresh.
    for (PictureBlob*& blob : gUIImages) {
        if (!blob) continue;
        OS_Bitmap_Dispose(blob);
        Mem_Free(blob);
        blob = nullptr;
    }
}

const QImage* OS_LoadResourceImage(const char* name, Bool, PictureBlob* blob) {
    static QImage loaded;
    if (!name) return nullptr;
    QImageReader reader(QStringLiteral(":/images/") + QString::fromUtf8(name));
    const QImage image = ReadFirstImage(&reader, nullptr);
    if (image.isNull()) {
        if (blob) OS_Bitmap_FreePixels(blob);
        return nullptr;
    }
    // Without a blob the image goes into one shared static, which the next such call replaces.
    // With a blob, the returned image belongs to the blob.
    if (!blob) {
        loaded = image;
        return &loaded;
    }
    int32_t w = 0, h = 0;
    if (OS_Bitmap_FromImage(image, blob, &w, &h, nullptr) != 0) return nullptr;
    return blob->image;
}

void OS_DrawFormulaBox(const MFS_RenderingContext* context, MFS_NodeStruct* tree, const INT_Rect* rect,
                       Bool keepBackground) {
    if (!context || !rect) return;
    if (!keepBackground) {
        if (GCtx* gc = MFS_OS_ContextFor(context->m.MfsOS_Ptr, 0)) {
            GCtx_SaveState(gc);
            GCtx_SetFillRGB(gc, kFormulaBoxGrey, kFormulaBoxGrey, kFormulaBoxGrey, 1.0);
            // Widened to double before subtracting, so extreme coordinates cannot overflow an
            // integer.
            GCtx_FillRect(gc, rect->left, rect->top, static_cast<double>(rect->right) - rect->left,
                          static_cast<double>(rect->bottom) - rect->top);
            GCtx_RestoreState(gc);
        }
    }
    // Drawn after the grey fill so that the formula lies on top of it.
    if (tree) MFS_Draw(tree, context, nullptr);
}
