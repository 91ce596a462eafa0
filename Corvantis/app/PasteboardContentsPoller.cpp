/*
 * Reports to the engine which content kinds are available, merged from the process pasteboard and
 * the system clipboard. Clipboard signals only bump a counter; the timer compares the combined
 * count with that of the last poll and gathers the flags again only when it moved.
 */
#include "Corvantis/app/PasteboardContentsPoller.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "engine/interact/clip.h"
#include "platform/pasteboard.h"

namespace {

PasteboardContentsPoller* gShared = nullptr;
constexpr int kPollMilliseconds = 750;

const QMimeData* SystemContents() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard ? clipboard->mimeData() : nullptr;
}

}  // namespace

void PasteboardContentsPoller::launch() {
    if (gShared) return;
    gShared = new PasteboardContentsPoller;
    // The first poll comes before the timer, so the engine need not wait 750 ms for its first
    // flags.
    gShared->notifyCorvantisOfCurrentPasteboardContents();
    gShared->timer_ = new QTimer(gShared);
    connect(gShared->timer_, &QTimer::timeout, gShared, &PasteboardContentsPoller::pollClipboardChanges);
    gShared->timer_->start(kPollMilliseconds);
}

PasteboardContentsPoller* PasteboardContentsPoller::sharedInstance() {
    if (!gShared) gShared = new PasteboardContentsPoller;
    return gShared;
}

void PasteboardContentsPoller::setSharedInstance(PasteboardContentsPoller* poller) { gShared = poller; }

PasteboardContentsPoller::PasteboardContentsPoller() {
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        connect(clipboard, &QClipboard::dataChanged, this, [this] { ++clipboardChanges_; });
}

PasteboardContentsPoller::~PasteboardContentsPoller() {
    // An instance already replaced by setSharedInstance must not clear its successor.
    if (gShared == this) gShared = nullptr;
}

// The sum moves when either source changes: 5 engine changes and 2 clipboard signals make 7, and
// one more copy elsewhere makes 8.
int64_t PasteboardContentsPoller::changeCount() const { return OS_Pasteboard_ChangeCount() + clipboardChanges_; }

void PasteboardContentsPoller::notifyCorvantisOfCurrentPasteboardContents() {
    uint8_t flags[5] = {};
    const QMimeData* system = SystemContents();
    auto has = [&](const char* type) {
        return OS_Pasteboard_HasType(type) || (system && system->hasFormat(QLatin1String(type)));
    };
    // In this order: plain text, image, formula text, native sketch data.
    flags[1] = has(kOSPasteboardUTF16Text) || (system && system->hasText());
    // Images are looked for on the system clipboard alone.
    flags[4] = system && system->hasImage();
    flags[3] = has(kOSPasteboardFormulaText);
    flags[0] = has(kOSPasteboardSketchData);
    std::copy(flags, flags + 5, flags_);
    ++polls_;
    Clip_NotifyPasteboardChanged(flags, 0);
    // Read after the notification, so a change made during it counts as already polled.
    lastPolledChangeCount_ = changeCount();
}

void PasteboardContentsPoller::pollClipboardChanges() {
    if (changeCount() != lastPolledChangeCount_) notifyCorvantisOfCurrentPasteboardContents();
}
