// Tells the engine which kinds of content the pasteboard holds, so that the
// enable rule of Paste needs no read of the pasteboard.
//
// The pasteboard is the process pasteboard the engine writes (its change
// count) together with the system clipboard, which has no change count:
// ours counts its change signals.
#pragma once

#include <cstdint>

#include <QObject>
#include <QTimer>

class PasteboardContentsPoller : public QObject {
    Q_OBJECT

public:
    // Creates the shared instance unless it exists: it polls once at once
    // and then every 0.75 s.
    static void launch();
    static PasteboardContentsPoller* sharedInstance();
    static void setSharedInstance(PasteboardContentsPoller* poller);

    PasteboardContentsPoller();
    ~PasteboardContentsPoller() override;

    // Polls now, whatever the change count.
    void notifyCorvantisOfCurrentPasteboardContents();
    // The timer's action: polls when the change count moved.
    void pollClipboardChanges();

    // The five availability bytes of the last poll (0 native sketch data,
    // 1 plain text, 2 always 0, 3 formula text, 4 an image).
    const uint8_t* lastFlags() const { return flags_; }
    int64_t changeCount() const;
    uint64_t polls() const { return polls_; }

private:
    int64_t lastPolledChangeCount_ = 0;
    int64_t clipboardChanges_ = 0;
    QTimer* timer_ = nullptr;
    uint8_t flags_[5] = {};
    uint64_t polls_ = 0;
};
