// The scripted responder: modal answers for tests.
//
// While a responder is alive it answers every modal request of the platform
// from its queue and records what each alert showed.  A modal request with
// no queued answer is reported through the unanswered handler (by default
// the process aborts with a message; the test support library makes it a
// test failure) and is answered with the secondary button.
#pragma once

#include <functional>
#include <utility>
#include <string>
#include <vector>

#include "engine/base/types.h"

struct DialogDataRecord;

struct RecordedAlert {
    std::u16string title;
    std::u16string message;
    std::vector<std::u16string> buttons;
    int buttonSet = 0;
    uint32_t helpState = 0;
};

class ScriptedResponder {
public:
    ScriptedResponder();   // becomes the active responder
    ~ScriptedResponder();  // restores the one before
    ScriptedResponder(const ScriptedResponder&) = delete;
    ScriptedResponder& operator=(const ScriptedResponder&) = delete;

    static ScriptedResponder* Active();

    // Queues the answer to the next alert: true ends it with the primary
    // button, false with the other one.
    void QueueAlertAnswer(bool primary);

    // Queues the answer to the next colour panel: the colours it passes on
    // while open, then confirmed (ok) with the last of them, or cancelled.
    void QueueColorAnswer(bool ok, std::vector<RGBColorStruct> changes);

    const std::vector<RecordedAlert>& Alerts() const { return alerts_; }
    size_t PendingAnswers() const {
        return answers_.size() + dialogAnswers_.size() + colorAnswers_.size() + menuAnswers_.size() +
               fileAnswers_.size() + choiceAnswers_.size() + panelAnswers_.size();
    }

    // Called by the platform for each alert; answers the queued reply.
    bool AnswerAlert(RecordedAlert alert);

    // Queues the answer to the next engine dialog: the procedure plays the
    // user (it may edit the data and call the change procedure) and
    // answers true for OK.
    using DialogChangeProc = Bool (*)(DialogDataRecord* data);
    using DialogAnswer = std::function<bool(uint32_t kind, DialogDataRecord* data, DialogChangeProc change)>;
    void QueueDialogAnswer(DialogAnswer answer);

    // The kinds and help contexts of the dialogs asked for, in order.
    struct RecordedDialog {
        uint32_t kind = 0;
        uint32_t helpContext = 0;
    };
    const std::vector<RecordedDialog>& Dialogs() const { return dialogs_; }

    // Called by the platform for each dialog; answers the queued reply.
    bool AnswerDialog(uint32_t kind, DialogDataRecord* data, DialogChangeProc change, uint32_t helpContext);

    // Called by the platform for each colour panel opened at *color.
    bool AnswerColorPanel(RGBColorStruct* color, void (*live)(const RGBColorStruct*, void*), void* refcon);
    size_t ColorPanelsShown() const { return colorPanels_; }
    // The next colour answer for a panel that plays it through its own
    // controls: false (and a test failure) when none is queued.
    bool TakeColorAnswer(bool* ok, std::vector<RGBColorStruct>* changes);

    // Popup menus (the context menu, the engine's popups, the palette's
    // menus): what each showed, and the item the user chooses.
    struct MenuItem {
        std::u16string title;
        int depth = 0;        // 0 for the menu's own items, 1 inside a submenu, ...
        bool separator = false;
        bool submenu = false;
        bool checked = false;
        bool enabled = true;
    };
    struct RecordedMenu {
        std::string kind;              // "context", "popup", "variants", "custom tools", ...
        std::vector<MenuItem> items;   // depth first, a submenu's items after its item
        int globalX = 0, globalY = 0;  // where the menu was asked to open
        int atItem = -1;               // the item placed there, -1 for the top-left corner
    };
    // Queues the answer to the next popup menu: it gets what the menu shows
    // and answers the index of the chosen item, or -1 to dismiss it.
    using MenuAnswer = std::function<int(const RecordedMenu& menu)>;
    void QueueMenuAnswer(MenuAnswer answer);
    // Chooses the first enabled item with the title (dismisses when none).
    void QueueMenuChoice(std::u16string title);
    const std::vector<RecordedMenu>& Menus() const { return menus_; }
    // Called by the shell for each popup; answers the chosen index or -1.
    int AnswerMenu(RecordedMenu menu);

    // File panels (open, save, folder chooser): queues the path chosen
    // (UTF-8), or an empty one for Cancel; with a folder, the state of the
    // panel's check box.
    struct FileAnswer {
        std::string path;
        bool checkbox = false;
    };
    void QueueFileAnswer(std::string path, bool checkbox = false);
    // Called by the shell for each panel of the kind ("open", "save",
    // "folder"); true and the answer unless it was Cancel.
    bool AnswerFilePanel(const std::string& kind, FileAnswer* answerOut);
    const std::vector<std::string>& FilePanels() const { return filePanels_; }

    // Questions with more than two buttons (the review of an unsaved
    // document: 0 Save, 1 Don't Save, 2 Cancel): queues the button's index.
    void QueueChoiceAnswer(int index);
    // Called by the shell for each such question; the alert is recorded.
    int AnswerChoice(RecordedAlert alert);

    // Queues the answer to the next panel of a kind that the shell opens
    // (the print setup pane, the print panel, ...): the procedure plays the
    // user on the panel, a pointer to the object the kind names, and
    // answers true to confirm it, false to cancel it.  Answers are taken
    // in order, each by the first panel of its kind.
    using PanelAnswer = std::function<bool(void* panel)>;
    void QueuePanelAnswer(const std::string& kind, PanelAnswer answer);

    // Called by the shell for each panel; answers the queued reply.
    bool AnswerPanel(const std::string& kind, void* panel);
    // The kinds of the panels asked for, in order.
    const std::vector<std::string>& Panels() const { return panels_; }

    using UnansweredHandler = std::function<void(const std::string& what)>;
    static void SetUnansweredHandler(UnansweredHandler handler);

private:
    ScriptedResponder* previous_;
    std::vector<RecordedAlert> alerts_;
    std::vector<bool> answers_;
    std::vector<DialogAnswer> dialogAnswers_;
    std::vector<RecordedDialog> dialogs_;

    struct ColorAnswer {
        bool ok;
        std::vector<RGBColorStruct> changes;
    };
    std::vector<ColorAnswer> colorAnswers_;
    std::vector<std::pair<std::string, PanelAnswer>> panelAnswers_;
    std::vector<std::string> panels_;
    size_t colorPanels_ = 0;
    std::vector<FileAnswer> fileAnswers_;
    std::vector<std::string> filePanels_;
    std::vector<int> choiceAnswers_;
    std::vector<MenuAnswer> menuAnswers_;
    std::vector<RecordedMenu> menus_;
};
