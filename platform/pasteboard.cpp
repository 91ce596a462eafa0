// The process's own pasteboard (see pasteboard.h).
#include "platform/pasteboard.h"

#include <cstring>
#include <map>
#include <new>
#include <string>

#include "engine/base/err.h"
#include "engine/base/mem.h"

namespace {

// Keeps one map from type identifier to bytes, plus a counter that each clear and each successful
// put raises. All functions reach it through Board(), which builds it on first use. Data is copied
// both on the way in and on the way out, so no caller holds a pointer into the map.
struct Pasteboard {
    std::map<std::string, std::string> items;
    int64_t changeCount = 0;
};

Pasteboard& Board() {
    static Pasteboard board;
    return board;
}

}  // namespace

void OS_Pasteboard_Clear() {
    Board().items.clear();
    ++Board().changeCount;
}

Bool OS_Pasteboard_PutData(const char* type, const void* bytes, size_t length) {
    if (!type || (length > 0 && !bytes)) return 0;
    try {
        std::string data(static_cast<const char*>(bytes), length);
        Board().items[type] = std::move(data);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    // Raised only after the item is stored; a failed put leaves the count alone.
    ++Board().changeCount;
    return 1;
}

Bool OS_Pasteboard_HasType(const char* type) { return type && Board().items.count(type) != 0; }

Bool OS_Pasteboard_CopyData(const char* type, uint8_t** block, size_t* length) {
    *block = nullptr;
    *length = 0;
    if (!type) return 0;
    const auto found = Board().items.find(type);
    if (found == Board().items.end()) return 0;
    const std::string& data = found->second;
    // Keeps the size sum below from wrapping. Three bytes of data take a block of five and report
    // a length of 3.
    if (data.size() > SIZE_MAX - 2) return 0;
    auto* copy = static_cast<uint8_t*>(Mem_Allocate(data.size() + 2, 0));
    if (!copy) return 0;
    std::memcpy(copy, data.data(), data.size());
    copy[data.size()] = copy[data.size() + 1] = 0;
    *block = copy;
    *length = data.size();
    return 1;
}

int64_t OS_Pasteboard_ChangeCount() { return Board().changeCount; }
