// The folder chooser with an optional check box, which the engine runs
// when the user picks a custom-tool folder.  It keeps the last choice.
#pragma once

#include <QObject>
#include <QUrl>

#include "engine/base/types.h"

class OpenDirectoryDialog : public QObject {
    Q_OBJECT

public:
    static OpenDirectoryDialog* sharedInstance();

    // Runs the chooser: folders only, one of them, new folders allowed; the
    // title, message and OK title of the panel, a check box with its title
    // and state below it.  The panel opens where it opens by default, not at
    // initialDirectory.  True when a folder was chosen: the results are
    // then the last choice.
    bool chooseWithOptDialogTitle(const UniChar* title, const UniChar* message, const UniChar* okButtonTitle,
                                  const UniChar* checkboxTitle, bool checkboxState, const QUrl& initialDirectory);

    const QUrl& mostRecentlyChosenURL() const { return mostRecentlyChosenURL_; }
    void setMostRecentlyChosenURL(const QUrl& url) { mostRecentlyChosenURL_ = url; }
    bool mostRecentlyChosenCheckboxState() const { return mostRecentlyChosenCheckboxState_; }
    void setMostRecentlyChosenCheckboxState(bool state) { mostRecentlyChosenCheckboxState_ = state; }

    // Fills the folder chooser's hook of the platform.
    static void installShellHooks();

private:
    QUrl mostRecentlyChosenURL_;
    bool mostRecentlyChosenCheckboxState_ = false;
};
