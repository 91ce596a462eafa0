/*
 * Puts up a modal folder chooser with an optional message and check box, and offers it to the
 * engine through a platform hook. The hook goes through the shared instance: a fresh panel is
 * built and run for each call, the result is stored in the instance, and the hook copies it from
 * there to its out parameters. A cancelled run leaves both the stored choice and the out
 * parameters as they were.
 */
#include "Corvantis/app/OpenDirectoryDialog.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>

#include "platform/hooks.h"

namespace {

QString FromUnits(const UniChar* s) { return s ? QString::fromUtf16(s) : QString(); }

}  // namespace

OpenDirectoryDialog* OpenDirectoryDialog::sharedInstance() {
    static OpenDirectoryDialog* shared = new OpenDirectoryDialog;
    return shared;
}

bool OpenDirectoryDialog::chooseWithOptDialogTitle(const UniChar* title, const UniChar* message,
                                                   const UniChar* okButtonTitle, const UniChar* checkboxTitle,
                                                   bool checkboxState, const QUrl&) {
    // The desktop's own dialogs take no accessory: this one is Qt's.
    QFileDialog panel;
    // Needed before the layout is asked for below: only Qt's own dialog has the grid that takes
    // the accessory.
    panel.setOption(QFileDialog::DontUseNativeDialog, true);
    panel.setFileMode(QFileDialog::Directory);
    panel.setOption(QFileDialog::ShowDirsOnly, true);
    panel.setWindowTitle(FromUnits(title));
    // Null or empty keeps Qt's own label instead of blanking the button.
    if (okButtonTitle && *okButtonTitle) panel.setLabelText(QFileDialog::Accept, FromUnits(okButtonTitle));
    // Stays null without a check box title; the state stored after the run is then false, whatever
    // checkboxState was.
    QCheckBox* checkbox = nullptr;
    if (auto* grid = qobject_cast<QGridLayout*>(panel.layout())) {
        auto* accessory = new QWidget(&panel);
        auto* row = new QVBoxLayout(accessory);
        row->setContentsMargins(10, 5, 0, 5);
        if (message && *message) {
            auto* text = new QLabel(FromUnits(message), accessory);
            text->setWordWrap(true);
            row->addWidget(text);
        }
        if (checkboxTitle && *checkboxTitle) {
            checkbox = new QCheckBox(FromUnits(checkboxTitle), accessory);
            checkbox->setChecked(checkboxState);
            row->addWidget(checkbox);
        }
        // rowCount() is the index of the first free row, so the accessory lands under the existing
        // rows, across all columns.
        grid->addWidget(accessory, grid->rowCount(), 0, 1, grid->columnCount());
    }
    if (panel.exec() != QDialog::Accepted || panel.selectedUrls().isEmpty()) return false;
    mostRecentlyChosenURL_ = panel.selectedUrls().front();
    mostRecentlyChosenCheckboxState_ = checkbox && checkbox->isChecked();
    return true;
}

void OpenDirectoryDialog::installShellHooks() {
    OS_ShellHooks().chooseDirectory = [](const UniChar* title, const UniChar* message, const UniChar* okTitle,
                                         const UniChar* checkboxTitle, bool checkbox, const std::string& initialUrl,
                                         std::string* urlOut, bool* checkboxOut) {
        OpenDirectoryDialog* chooser = sharedInstance();
        if (!chooser->chooseWithOptDialogTitle(title, message, okTitle, checkboxTitle, checkbox,
                                               QUrl(QString::fromStdString(initialUrl))))
            return false;
        *urlOut = chooser->mostRecentlyChosenURL().toString(QUrl::FullyEncoded).toStdString();
        *checkboxOut = chooser->mostRecentlyChosenCheckboxState();
        return true;
    };
}
