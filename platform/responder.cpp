/*
 * Plays the user for modal requests. Tests queue answers per type of request; each Answer method
 * first records or counts the request, then takes the oldest matching answer, so answers must be
 * queued before the request arrives. When none is left, the shared unanswered handler is told and
 * the request gets its fallback, such as false, -1 or the last button. Live responders form a
 * chain through previous_, with gActive pointing at the newest.
 */
#include "platform/responder.h"

#include <cstdio>
#include <cstdlib>

namespace {

ScriptedResponder* gActive = nullptr;

// A function-local static is built on first use, so a handler can be installed even during static
// initialisation. The reference lets SetUnansweredHandler assign to it.
ScriptedResponder::UnansweredHandler& Handler() {
    static ScriptedResponder::UnansweredHandler handler = [](const std::string& what) {
        std::fprintf(stderr, "scripted responder: modal request without an answer: %s\n",
                     what.c_str());
        std::abort();
    };
    return handler;
}

// Takes the oldest queued answer into out; without one, reports the
// unanswered request and answers false.
template <typename T, typename Out>
bool TakeOldest(std::vector<T>& queue, Out* out, const std::string& what) {
    // Leaves out untouched, so a fallback the caller put there survives. The return is reached
    // only if the handler comes back, which the default one does not.
    if (queue.empty()) {
        Handler()(what);
        return false;
    }
    *out = std::move(queue.front());
    queue.erase(queue.begin());
    return true;
}

// For messages only: every UTF-16 unit outside ASCII becomes a question mark, so a surrogate pair
// gives two.
std::string Narrow(const std::u16string& s) {
    std::string out;
    for (char16_t c : s) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return out;
}

}  // namespace

ScriptedResponder::ScriptedResponder() : previous_(gActive) { gActive = this; }

// Responders must end in the reverse order of their creation, since this puts previous_ back
// without looking at gActive.
ScriptedResponder::~ScriptedResponder() { gActive = previous_; }

ScriptedResponder* ScriptedResponder::Active() { return gActive; }

void ScriptedResponder::QueueAlertAnswer(bool primary) { answers_.push_back(primary); }

bool ScriptedResponder::AnswerAlert(RecordedAlert alert) {
    // Built before the alert is moved into the record.
    std::string what = "alert \"" + Narrow(alert.title) + "\": " + Narrow(alert.message);
    alerts_.push_back(std::move(alert));
    bool primary = false;
    return TakeOldest(answers_, &primary, what) && primary;
}

void ScriptedResponder::QueueDialogAnswer(DialogAnswer answer) { dialogAnswers_.push_back(std::move(answer)); }

bool ScriptedResponder::AnswerDialog(uint32_t kind, DialogDataRecord* data, DialogChangeProc change,
                                     uint32_t helpContext) {
    dialogs_.push_back({kind, helpContext});
    DialogAnswer answer;
    // The answer has left the queue before it runs, so it may queue further ones. It must not be
    // an empty function, as calling one throws.
    return TakeOldest(dialogAnswers_, &answer, "dialog of kind " + std::to_string(kind)) && answer(kind, data, change);
}

void ScriptedResponder::QueueColorAnswer(bool ok, std::vector<RGBColorStruct> changes) {
    colorAnswers_.push_back({ok, std::move(changes)});
}

bool ScriptedResponder::AnswerColorPanel(RGBColorStruct* color, void (*live)(const RGBColorStruct*, void*),
                                         void* refcon) {
    ++colorPanels_;
    ColorAnswer answer{};
    if (!TakeOldest(colorAnswers_, &answer, "colour panel")) return false;
    // The changes are passed on even if the panel is then cancelled; *color takes the last one
    // only on ok, and keeps its value when there are none.
    for (const RGBColorStruct& c : answer.changes) {
        if (live) live(&c, refcon);
    }
    if (answer.ok && !answer.changes.empty()) *color = answer.changes.back();
    return answer.ok;
}

void ScriptedResponder::QueueFileAnswer(std::string path, bool checkbox) {
    fileAnswers_.push_back({std::move(path), checkbox});
}

bool ScriptedResponder::AnswerFilePanel(const std::string& kind, FileAnswer* answerOut) {
    filePanels_.push_back(kind);
    FileAnswer answer;
    // An empty path is Cancel: the answer is used up, but *answerOut stays as it was.
    if (!TakeOldest(fileAnswers_, &answer, kind + " panel") || answer.path.empty()) return false;
    *answerOut = std::move(answer);
    return true;
}

void ScriptedResponder::QueueChoiceAnswer(int index) { choiceAnswers_.push_back(index); }

int ScriptedResponder::AnswerChoice(RecordedAlert alert) {
    std::string what = "question \"" + Narrow(alert.title) + "\": " + Narrow(alert.message);
    // The fallback is the last button: 2 for three buttons, 0 for none.
    const int last = alert.buttons.empty() ? 0 : static_cast<int>(alert.buttons.size()) - 1;
    alerts_.push_back(std::move(alert));
    int index = last;
    TakeOldest(choiceAnswers_, &index, what);
    return index;
}

void ScriptedResponder::QueuePanelAnswer(const std::string& kind, PanelAnswer answer) {
    panelAnswers_.emplace_back(kind, std::move(answer));
}

bool ScriptedResponder::AnswerPanel(const std::string& kind, void* panel) {
    panels_.push_back(kind);
    for (auto it = panelAnswers_.begin(); it != panelAnswers_.end(); ++it) {
        if (it->first != kind) continue;
        // Moved out first, because erase invalidates the iterator. Answers for other kinds keep
        // their places, and an empty function counts as cancel.
        PanelAnswer answer = std::move(it->second);
        panelAnswers_.erase(it);
        return answer ? answer(panel) : false;
    }
    Handler()("panel \"" + kind + "\"");
    return false;
}

bool ScriptedResponder::TakeColorAnswer(bool* ok, std::vector<RGBColorStruct>* changes) {
    ++colorPanels_;
    ColorAnswer answer{};
    // Hands the changes to the caller instead of playing them; either pointer may be null.
    if (!TakeOldest(colorAnswers_, &answer, "colour panel")) return false;
    if (ok) *ok = answer.ok;
    if (changes) *changes = std::move(answer.changes);
    return true;
}

void ScriptedResponder::QueueMenuAnswer(MenuAnswer answer) { menuAnswers_.push_back(std::move(answer)); }

void ScriptedResponder::QueueMenuChoice(std::u16string title) {
    // The title is looked up when the menu opens, and the index counts separators and submenu
    // items too.
    QueueMenuAnswer([title](const RecordedMenu& menu) {
        for (size_t i = 0; i < menu.items.size(); ++i)
            if (menu.items[i].enabled && !menu.items[i].separator && menu.items[i].title == title)
                return static_cast<int>(i);
        return -1;
    });
}

int ScriptedResponder::AnswerMenu(RecordedMenu menu) {
    // Copied, not moved, because menu.kind is still needed for the message below.
    menus_.push_back(menu);
    MenuAnswer answer;
    if (!TakeOldest(menuAnswers_, &answer, "popup menu (" + menu.kind + ")")) return -1;
    const int chosen = answer(menus_.back());
    // An index outside the menu counts as dismissing it: with three items 2 is kept and 3 becomes
    // -1.
    return chosen >= 0 && static_cast<size_t>(chosen) < menus_.back().items.size() ? chosen : -1;
}

void ScriptedResponder::SetUnansweredHandler(UnansweredHandler handler) {
    Handler() = std::move(handler);
}
