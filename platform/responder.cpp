#include "platform/responder.h"

#include <cstdio>
#include <cstdlib>

namespace {

ScriptedResponder* gActive = nullptr;

ScriptedResponder::UnansweredHandler& Handler() {
    static ScriptedResponder::UnansweredHandler handler = [](const std::string& what) {
        std::fprintf(stderr, "scripted responder: modal request without an answer: %s\n",
                     what.c_str());
        std::abort();
    };
    return handler;
}

std::string Narrow(const std::u16string& s) {
    std::string out;
    for (char16_t c : s) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return out;
}

}  // namespace

ScriptedResponder::ScriptedResponder() : previous_(gActive) { gActive = this; }

ScriptedResponder::~ScriptedResponder() { gActive = previous_; }

ScriptedResponder* ScriptedResponder::Active() { return gActive; }

void ScriptedResponder::QueueAlertAnswer(bool primary) { answers_.push_back(primary); }

bool ScriptedResponder::AnswerAlert(RecordedAlert alert) {
    std::string what = "alert \"" + Narrow(alert.title) + "\": " + Narrow(alert.message);
    alerts_.push_back(std::move(alert));
    if (answers_.empty()) {
        Handler()(what);
        return false;
    }
    bool primary = answers_.front();
    answers_.erase(answers_.begin());
    return primary;
}

void ScriptedResponder::QueueDialogAnswer(DialogAnswer answer) { dialogAnswers_.push_back(std::move(answer)); }

bool ScriptedResponder::AnswerDialog(uint32_t kind, DialogDataRecord* data, DialogChangeProc change,
                                     uint32_t helpContext) {
    dialogs_.push_back({kind, helpContext});
    if (dialogAnswers_.empty()) {
        Handler()("dialog of kind " + std::to_string(kind));
        return false;
    }
    DialogAnswer answer = std::move(dialogAnswers_.front());
    dialogAnswers_.erase(dialogAnswers_.begin());
    return answer(kind, data, change);
}

void ScriptedResponder::QueueColorAnswer(bool ok, std::vector<RGBColorStruct> changes) {
    colorAnswers_.push_back({ok, std::move(changes)});
}

bool ScriptedResponder::AnswerColorPanel(RGBColorStruct* color, void (*live)(const RGBColorStruct*, void*),
                                         void* refcon) {
    ++colorPanels_;
    if (colorAnswers_.empty()) {
        Handler()("colour panel");
        return false;
    }
    ColorAnswer answer = std::move(colorAnswers_.front());
    colorAnswers_.erase(colorAnswers_.begin());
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
    if (fileAnswers_.empty()) {
        Handler()(kind + " panel");
        return false;
    }
    FileAnswer answer = std::move(fileAnswers_.front());
    fileAnswers_.erase(fileAnswers_.begin());
    if (answer.path.empty()) return false;
    *answerOut = std::move(answer);
    return true;
}

void ScriptedResponder::QueueChoiceAnswer(int index) { choiceAnswers_.push_back(index); }

int ScriptedResponder::AnswerChoice(RecordedAlert alert) {
    std::string what = "question \"" + Narrow(alert.title) + "\": " + Narrow(alert.message);
    const int last = alert.buttons.empty() ? 0 : static_cast<int>(alert.buttons.size()) - 1;
    alerts_.push_back(std::move(alert));
    if (choiceAnswers_.empty()) {
        Handler()(what);
        return last;
    }
    int index = choiceAnswers_.front();
    choiceAnswers_.erase(choiceAnswers_.begin());
    return index;
}

void ScriptedResponder::QueuePanelAnswer(const std::string& kind, PanelAnswer answer) {
    panelAnswers_.emplace_back(kind, std::move(answer));
}

bool ScriptedResponder::AnswerPanel(const std::string& kind, void* panel) {
    panels_.push_back(kind);
    for (auto it = panelAnswers_.begin(); it != panelAnswers_.end(); ++it) {
        if (it->first != kind) continue;
        PanelAnswer answer = std::move(it->second);
        panelAnswers_.erase(it);
        return answer ? answer(panel) : false;
    }
    Handler()("panel \"" + kind + "\"");
    return false;
}

bool ScriptedResponder::TakeColorAnswer(bool* ok, std::vector<RGBColorStruct>* changes) {
    ++colorPanels_;
    if (colorAnswers_.empty()) {
        Handler()("colour panel");
        return false;
    }
    ColorAnswer answer = std::move(colorAnswers_.front());
    colorAnswers_.erase(colorAnswers_.begin());
    if (ok) *ok = answer.ok;
    if (changes) *changes = std::move(answer.changes);
    return true;
}

void ScriptedResponder::QueueMenuAnswer(MenuAnswer answer) { menuAnswers_.push_back(std::move(answer)); }

void ScriptedResponder::QueueMenuChoice(std::u16string title) {
    QueueMenuAnswer([title](const RecordedMenu& menu) {
        for (size_t i = 0; i < menu.items.size(); ++i)
            if (menu.items[i].enabled && !menu.items[i].separator && menu.items[i].title == title)
                return static_cast<int>(i);
        return -1;
    });
}

int ScriptedResponder::AnswerMenu(RecordedMenu menu) {
    menus_.push_back(menu);
    if (menuAnswers_.empty()) {
        Handler()("popup menu (" + menu.kind + ")");
        return -1;
    }
    MenuAnswer answer = std::move(menuAnswers_.front());
    menuAnswers_.erase(menuAnswers_.begin());
    const int chosen = answer(menus_.back());
    return chosen >= 0 && static_cast<size_t>(chosen) < menus_.back().items.size() ? chosen : -1;
}

void ScriptedResponder::SetUnansweredHandler(UnansweredHandler handler) {
    Handler() = std::move(handler);
}
