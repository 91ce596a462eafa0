// Pictures and bitmaps: blobs from images, files and document chunks,
// resolutions, transparent colours, PNG encoding, clipping, recolouring,
// sampling, drawing through a matrix, and hostile input.
#include <gtest/gtest.h>

#include <cstring>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>

#include "engine/base/err.h"
#include "engine/base/mem.h"
#include "engine/documents/stream.h"
#include "engine/mfs/mfs.h"
#include "platform/gctx.h"
#include "platform/pictures.h"
#include "tests/platform/draw_support.h"
#include "tests/support/test_support.h"

namespace {

using namespace draw_test;

QByteArray Encoded(const QImage& image, const char* format, int dpi = 0) {
    QImage copy = image;
    if (dpi) {
        copy.setDotsPerMeterX(static_cast<int>(dpi / 0.0254 + 0.5));
        copy.setDotsPerMeterY(static_cast<int>(dpi / 0.0254 + 0.5));
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    EXPECT_TRUE(writer.write(copy));
    return bytes;
}

QImage Solid(int w, int h, QColor color, QImage::Format format = QImage::Format_RGB32) {
    QImage image(w, h, format);
    image.fill(color);
    return image;
}

uint32_t PixelOf(const PictureBlob& blob, int x, int y) {
    PictureLock lock;
    EXPECT_TRUE(OS_Bitmap_LockPixels(&blob, &lock));
    const uint32_t* p = OS_Bitmap_PixelAddress(&lock, x, y);
    return p ? *p : 0xDEADBEEF;
}

struct Blob {
    PictureBlob b{};
    ~Blob() { OS_Bitmap_Dispose(&b); }
};

TEST(Pictures, AJpegWithAResolutionGetsItsPointSize) {
    const QByteArray jpeg = Encoded(Solid(400, 300, Qt::red), "jpeg", 144);
    Blob blob;
    int32_t w = 0, h = 0;
    ASSERT_EQ(OS_Bitmap_FromImageSource(reinterpret_cast<const uint8_t*>(jpeg.constData()), jpeg.size(), nullptr,
                                        "jpeg", &blob.b, &w, &h, nullptr, 1),
              0u);
    EXPECT_EQ(w, 200);
    EXPECT_EQ(h, 150);
    EXPECT_EQ(blob.b.width, 200);
    // Without the flag, the pixel size.
    w = h = 0;
    ASSERT_EQ(OS_Bitmap_FromImageSource(reinterpret_cast<const uint8_t*>(jpeg.constData()), jpeg.size(), nullptr,
                                        nullptr, &blob.b, &w, &h, nullptr, 0),
              0u);
    EXPECT_EQ(w, 400);
    EXPECT_EQ(blob.b.rowBytes, 1600);
    // From a file when there is no data.
    QTemporaryDir dir;
    const QString path = dir.filePath("p.png");
    ASSERT_TRUE(Solid(7, 5, Qt::blue).save(path));
    w = h = 0;
    ASSERT_EQ(OS_Bitmap_FromImageSource(nullptr, 0, path.toUtf8().constData(), nullptr, &blob.b, &w, &h, nullptr, 1), 0u);
    EXPECT_EQ(w, 7);
    EXPECT_EQ(PixelOf(blob.b, 3, 3), 0xFF0000FFu);
    EXPECT_EQ(OS_Bitmap_FromImageSource(nullptr, 0, nullptr, nullptr, &blob.b, &w, &h, nullptr, 0), 101u);
}

// White as the transparent colour: white and near-white go, the rest turns
// opaque; an image with transparency of its own is left as it is.
TEST(Pictures, ATransparentColourClearsItsNearMatches) {
    QImage image = Solid(3, 1, Qt::white);
    image.setPixel(1, 0, qRgb(250, 251, 249));  // differs in the lowest 3 bits
    image.setPixel(2, 0, qRgb(240, 255, 255));
    Blob blob;
    const uint32_t white = 0xFFFFFFFF;
    int32_t w = 0, h = 0;
    ASSERT_EQ(OS_Bitmap_FromImage(image, &blob.b, &w, &h, &white), 0u);
    EXPECT_EQ(PixelOf(blob.b, 0, 0), 0u);
    EXPECT_EQ(PixelOf(blob.b, 1, 0), 0u);
    EXPECT_EQ(PixelOf(blob.b, 2, 0), 0xFFF0FFFFu);
    QImage clear = Solid(2, 1, Qt::white, QImage::Format_ARGB32);
    clear.setPixel(1, 0, qRgba(0, 0, 0, 0));
    ASSERT_EQ(OS_Bitmap_FromImage(clear, &blob.b, &(w = 0), &(h = 0), &white), 0u);
    EXPECT_EQ(PixelOf(blob.b, 0, 0), 0xFFFFFFFFu);
}

TEST(Pictures, PngIsEncodedOnceAndWritten) {
    Blob blob;
    int32_t w = 0, h = 0;
    ASSERT_EQ(OS_Bitmap_FromImage(Solid(4, 4, Qt::green), &blob.b, &w, &h, nullptr), 0u);
    ASSERT_EQ(OS_Bitmap_EncodePNG(&blob.b), 0u);
    size_t length = 0;
    const uint8_t* first = OS_Bitmap_PNGBytes(&blob.b, &length);
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(OS_Bitmap_EncodePNG(&blob.b), 0u);
    EXPECT_EQ(OS_Bitmap_PNGBytes(&blob.b, nullptr), first);
    EXPECT_EQ(std::memcmp(first + 1, "PNG", 3), 0);
    uint32_t count = 0;
    EXPECT_EQ(OS_Picture_WritePNG(0, &blob.b, &count), 0u);
    EXPECT_EQ(count, length);
    EXPECT_EQ(OS_Picture_WriteTNQ4UniversalTriple(0, &blob.b, nullptr), 101u);
}

// Image chunks: a picture chunk becomes the blob; another chunk gives the
// placeholder and notice 4; damaged image data is no image (39); the
// stream always ends after the chunk.
TEST(Pictures, ImageChunksOfDocuments) {
    ASSERT_TRUE(Stream_Startup());
    const QByteArray png = Encoded(Solid(5, 3, Qt::blue), "png");
    struct Case {
        uint32_t tag;
        QByteArray data;
        Bool skip;
        TnqErr error;
        int32_t width;
    };
    const Case cases[] = {
        {8001, png, 0, 0, 5},
        {8003, png, 0, 0, 5},
        {7000, QByteArray("odd"), 0, 4, 64},
        {7000, QByteArray("odd"), 1, 0, 0},
        {8001, QByteArray("\x89PNG but not really"), 0, 39, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tag << " skip " << int(c.skip));
        StreamID s = 0;
        ASSERT_EQ(Stream_OpenMemory(0, 1, &s), 0u);
        ASSERT_EQ(Stream_WriteChunk(s, static_cast<uint32_t>(c.data.size()), c.tag, c.data.constData()), 0u);
        ASSERT_EQ(Stream_WriteChunk(s, 2, 99, "zz"), 0u);
        ASSERT_EQ(Stream_Seek(s, 0, 0), 0u);
        Blob blob;
        TnqErr error = 0;
        EXPECT_EQ(OS_Picture_ReadImageChunk(s, c.skip, 0, &blob.b, &error), c.error < 20 ? 1 : 0);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(blob.b.pixelWidth, c.width);
        EXPECT_EQ(Stream_PeekChunkTag(s), 99u);
        Stream_Dispose(s);
    }
    Stream_Shutdown();
}

// A tiny file that claims a huge image is refused before any pixel is
// allocated, and so is a size past the limits.
TEST(Pictures, HostileSizesAreRefused) {
    QByteArray png = Encoded(Solid(1, 1, Qt::red), "png");
    // The IHDR width and height (bytes 16..23) say 60000 x 60000.
    const uint8_t huge[8] = {0, 0, 0xEA, 0x60, 0, 0, 0xEA, 0x60};
    std::memcpy(png.data() + 16, huge, 8);
    Blob blob;
    int32_t w = 0, h = 0;
    EXPECT_NE(OS_Bitmap_FromImageSource(reinterpret_cast<const uint8_t*>(png.constData()), png.size(), nullptr, "png",
                                        &blob.b, &w, &h, nullptr, 0),
              0u);
    EXPECT_EQ(blob.b.pixels, nullptr);
    w = 20000;
    h = 20000;
    EXPECT_EQ(OS_Bitmap_FromImage(Solid(2, 2, Qt::red), &blob.b, &w, &h, nullptr), 39u);
    EXPECT_EQ(blob.b.pixels, nullptr);
    // Pixel addresses outside the buffer are refused.
    w = h = 0;
    ASSERT_EQ(OS_Bitmap_FromImage(Solid(3, 2, Qt::red), &blob.b, &w, &h, nullptr), 0u);
    PictureLock lock;
    ASSERT_TRUE(OS_Bitmap_LockPixels(&blob.b, &lock));
    EXPECT_NE(OS_Bitmap_PixelAddress(&lock, 2, 1), nullptr);
    EXPECT_EQ(OS_Bitmap_PixelAddress(&lock, 3, 0), nullptr);
    EXPECT_EQ(OS_Bitmap_PixelAddress(&lock, 0, -1), nullptr);
    OS_Bitmap_UnlockPixels(&lock);
    // No memory: nothing made, nothing leaked.
    testing_support::FailAllocations fail(-1, 16);
    EXPECT_EQ(OS_Bitmap_FromImage(Solid(3, 2, Qt::red), &blob.b, &(w = 0), &(h = 0), nullptr), 39u);
    EXPECT_EQ(blob.b.pixels, nullptr);
}

// Clipping to a polygon that lies partly outside gives no more than the
// picture; a tint recolours every pixel that is not clear.
TEST(Pictures, ClippingAndRecolouring) {
    Blob picture;
    int32_t w = 0, h = 0;
    ASSERT_EQ(OS_Bitmap_FromImage(Solid(20, 10, Qt::red), &picture.b, &w, &h, nullptr), 0u);
    const double triangle[6] = {-5, -5, 30, 5, 10, 40};
    Blob clipped;
    double origin[2] = {9, 9};
    ASSERT_TRUE(OS_Bitmap_ClipToPolygon(&picture.b, &clipped.b, 3, triangle, origin));
    EXPECT_EQ(origin[0], 0.0);
    EXPECT_EQ(origin[1], 0.0);
    EXPECT_EQ(clipped.b.pixelWidth, 20);
    EXPECT_EQ(clipped.b.pixelHeight, 10);
    EXPECT_EQ(PixelOf(clipped.b, 10, 5), 0xFFFF0000u);
    EXPECT_EQ(PixelOf(clipped.b, 19, 0), 0u);  // above the triangle's top edge
    const double outside[6] = {30, 30, 40, 30, 35, 40};
    EXPECT_FALSE(OS_Bitmap_ClipToPolygon(&picture.b, &clipped.b, 3, outside, origin));

    QImage half = Solid(2, 1, Qt::transparent, QImage::Format_ARGB32);
    half.setPixel(0, 0, qRgba(255, 0, 0, 128));
    Blob source, tinted;
    ASSERT_EQ(OS_Bitmap_FromImage(half, &source.b, &(w = 0), &(h = 0), nullptr), 0u);
    const RGBColorStruct blue = {0, 0, 0xFFFF};
    ASSERT_TRUE(OS_Bitmap_CopyWithTransparentColor(&source.b, &tinted.b, &blue));
    EXPECT_EQ(PixelOf(tinted.b, 0, 0), 0x80000080u);  // (128 x 255 + 127) / 255
    EXPECT_EQ(PixelOf(tinted.b, 1, 0), 0u);
    EXPECT_FALSE(OS_Bitmap_PixelsEqual(&source.b, &tinted.b));
    EXPECT_TRUE(OS_Bitmap_PixelsEqual(&source.b, &source.b));
    // Pixels that agree as far as the smaller blob reaches are not equal.
    Blob corner;
    ASSERT_EQ(OS_Bitmap_FromImage(half.copy(0, 0, 1, 1), &corner.b, &(w = 0), &(h = 0), nullptr), 0u);
    EXPECT_EQ(PixelOf(corner.b, 0, 0), PixelOf(source.b, 0, 0));
    EXPECT_FALSE(OS_Bitmap_PixelsEqual(&corner.b, &source.b));
    const RGBColorStruct c = {0x1234, 0xAB00, 0xFFFF};
    EXPECT_EQ(OS_RGBToPackedARGB(&c), 0xFF12ABFFu);
}

// Sampling at a whole x inside the picture averages the two columns of the
// two rows in use; a fractional x takes one column.
TEST(Pictures, TheSamplerAveragesAtPixelBoundaries) {
    QImage image(6, 6, QImage::Format_RGB32);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) image.setPixel(x, y, qRgb(40 * x, 40 * y, 0));
    Blob blob;
    int32_t w = 0, h = 0;
    ASSERT_EQ(OS_Bitmap_FromImage(image, &blob.b, &w, &h, nullptr), 0u);
    PixelSampler* sampler = nullptr;
    ASSERT_TRUE(OS_PixelSampler_New(&blob.b, &sampler));
    uint32_t color = 0;
    OS_PixelSampler_SetRow(sampler, 2.0);  // rows 2 and 3
    OS_PixelSampler_Sample(sampler, &color, 3.0);  // columns 3 and 4
    EXPECT_EQ(color, (140u << 24) | (100u << 16) | 0xFFu);
    OS_PixelSampler_Sample(sampler, &color, 3.5);  // column 3, rows 2 and 3
    EXPECT_EQ(color, (120u << 24) | (100u << 16) | 0xFFu);
    OS_PixelSampler_SetRow(sampler, 2.5);  // row 2 alone
    OS_PixelSampler_Sample(sampler, &color, 3.5);
    EXPECT_EQ(color, (120u << 24) | (80u << 16) | 0xFFu);
    OS_PixelSampler_SetRow(sampler, 6.0);  // the height: the last row
    OS_PixelSampler_Sample(sampler, &color, 6.0);
    EXPECT_EQ(color, (200u << 24) | (200u << 16) | 0xFFu);
    OS_PixelSampler_Dispose(sampler);
    PictureBlob empty{};
    EXPECT_FALSE(OS_PixelSampler_New(&empty, &sampler));
}

// Drawn through its matrix: a point (x, y) of the image lands at (m0 x +
// m1 y + m2, m3 x + m4 y + m5), upright.
TEST(Pictures, BlobsAreDrawnThroughTheirMatrix) {
    QImage image = Solid(10, 10, Qt::red);
    for (int x = 0; x < 10; ++x) image.setPixel(x, 0, qRgb(0, 0, 255));  // the top row blue
    Blob blob;
    int32_t w = 0, h = 0;
    ASSERT_EQ(OS_Bitmap_FromImage(image, &blob.b, &w, &h, nullptr), 0u);
    GCtx* gc = GCtx_NewImageContext(60, 60);
    const double scaled[6] = {2, 0, 20, 0, 2, 30};
    OS_DrawBitmap(gc, &blob.b, scaled, 1.0);
    EXPECT_TRUE(PixelIs(gc, 30, 30, Rgba{0, 0, 255, 255}));
    EXPECT_TRUE(PixelIs(gc, 30, 45, Rgba{255, 0, 0, 255}));
    EXPECT_TRUE(PixelIs(gc, 19, 40, Rgba{0, 0, 0, 0}, 0));
    GCtx_ClearRect(gc, 0, 0, 60, 60);
    OS_DrawBitmap(gc, &blob.b, scaled, 0.5);
    EXPECT_NEAR(PixelAt(gc, 30, 45).a, 128, 2);
    GCtx_Dispose(gc);
}

TEST(Pictures, TheInterfacePicturesAndThePlaceholderAreResources) {
    for (int i = 0; i < kUIImageCount; ++i) {
        const PictureBlob* blob = OS_GetUIImage(i);
        ASSERT_NE(blob, nullptr) << i;
        EXPECT_GT(blob->pixelWidth, 0);
        EXPECT_EQ(OS_GetUIImage(i), blob);
    }
    EXPECT_EQ(OS_GetUIImage(5), nullptr);
    OS_DisposeUIImages();
    EXPECT_NE(OS_LoadResourceImage("missingPictGObjPlaceholder.png", 0, nullptr), nullptr);
    EXPECT_EQ(OS_LoadResourceImage("no such picture.png", 0, nullptr), nullptr);
}

}  // namespace

namespace {

// Into formula text: the blob through the matrix at the context's opacity,
// and a formula box on light grey unless its background is kept.
TEST(Pictures, FormulaTextDrawsPicturesAndBoxes) {
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    Blob blob;
    int32_t w = 0, h = 0;
    ASSERT_EQ(OS_Bitmap_FromImage(image, &blob.b, &w, &h, nullptr), 0u);
    GCtx* gc = GCtx_NewImageContext(40, 40);
    int view = 0;
    {
        GCtxCurrentScope painting(gc, &view);
        MFS_RenderingContext r{};
        r.m.MfsOS_Ptr = &view;
        r.opacity = 0.5f;
        const double matrix[6] = {1, 0, 5, 0, 1, 5};
        MFS_OS_DrawPicture(&r, &blob.b, matrix);
        EXPECT_NEAR(PixelAt(gc, 6, 6).a, 128, 2);
        EXPECT_EQ(PixelAt(gc, 10, 10).a, 0);
        const INT_Rect box = {20, 20, 30, 30};
        OS_DrawFormulaBox(&r, nullptr, &box, 1);
        EXPECT_EQ(PixelAt(gc, 25, 25).a, 0);
        OS_DrawFormulaBox(&r, nullptr, &box, 0);
        EXPECT_TRUE(PixelIs(gc, 25, 25, Rgba{230, 230, 230, 255}, 2));
    }
    GCtx_Dispose(gc);
}

}  // namespace
