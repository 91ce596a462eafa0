// The image store of the pictures, and what the document tables ask of a
// picture object.
#include "engine/base/err.h"
#include "engine/base/mem.h"
#include "engine/base/sharedstore.h"
#include "engine/core/gobj.h"
#include "engine/core/imageclass.h"
#include "engine/objects/picture.h"
#include "platform/pictures.h"

namespace {

// The store pictures and documents use, and the one made here on first
// use (the installer keeps one it installed itself).
SharedStore* gInstalledStore = nullptr;
SharedStore* gOwnStore = nullptr;

constexpr uint32_t kFirstAnchoredPicture = 96;
constexpr uint32_t kLastAnchoredPicture = 99;
constexpr int32_t kImageStoreSlots = 16;

}  // namespace

Bool Picture_IsDerivedKind(uint32_t relation) {
    return relation != 0 && (relation < kFirstAnchoredPicture || relation > kLastAnchoredPicture);
}

uint64_t Picture_HashImage(const void* blob) {
    const auto* b = static_cast<const PictureBlob*>(blob);
    return static_cast<uint64_t>(static_cast<int64_t>(b->width) * 256 + b->height);
}

Bool Picture_ImagesEqual(const void* a, const void* b) {
    const auto* x = static_cast<const PictureBlob*>(a);
    const auto* y = static_cast<const PictureBlob*>(b);
    return x->width == y->width && x->height == y->height && OS_Bitmap_PixelsEqual(x, y);
}

void Picture_FreeImage(void* blob) {
    OS_Bitmap_Dispose(static_cast<PictureBlob*>(blob));
    Mem_Free(blob);
}

SharedStore* Picture_GetStore() { return gInstalledStore; }

void Picture_SetStore(SharedStore* store) { gInstalledStore = store; }

SharedStore* Picture_ImageStore() {
    if (gInstalledStore) return gInstalledStore;
    if (!gOwnStore)
        gOwnStore = SharedStore_New(Picture_ImagesEqual, Picture_HashImage, Picture_FreeImage, kImageStoreSlots);
    gInstalledStore = gOwnStore;
    return gInstalledStore;
}

void Picture_DisposeImageStore() {
    if (gInstalledStore == gOwnStore) gInstalledStore = nullptr;
    SharedStore_Dispose(gOwnStore);
    gOwnStore = nullptr;
}

int32_t Picture_ImageHandle(GObjRef) { return 0; }
