/*
 * Treats sibling buttons with the same action string as one radio group. The group is rebuilt from
 * the buttons' properties on each call and nothing is cached, so an index set by one method names
 * the same button in the other only while the siblings, actions and tags stay as they are.
 */
#include "Corvantis/widgets/SynthesizedRadioGroupFromExample.h"

#include <algorithm>

#include <QAbstractButton>
#include <QVariant>

namespace {

QString ActionOf(const QAbstractButton* button) { return button->property("action").toString(); }

int TagOf(const QAbstractButton* button) { return button->property("tag").toInt(); }

}  // namespace

QList<QAbstractButton*> SynthesizedRadioGroupFromExample::groupOf(QAbstractButton* example) {
    QList<QAbstractButton*> group;
    if (!example || !example->parentWidget()) return group;
    const QString action = ActionOf(example);
    for (QAbstractButton* button :
         example->parentWidget()->findChildren<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly))
        if (ActionOf(button) == action) group.append(button);
    // Stable, so buttons with equal tags keep the order they were found in; a missing tag reads as
    // 0.
    std::stable_sort(group.begin(), group.end(),
                     [](const QAbstractButton* a, const QAbstractButton* b) { return TagOf(a) < TagOf(b); });
    return group;
}

void SynthesizedRadioGroupFromExample::setSelectedButtonInGroupWithExampleButton(QAbstractButton* example,
                                                                                 int64_t whichItem) {
    const QList<QAbstractButton*> group = groupOf(example);
    // Also covers the empty group of a null or parentless example.
    if (whichItem < 0 || whichItem >= group.size()) return;
    group[static_cast<qsizetype>(whichItem)]->setChecked(true);
}

int64_t SynthesizedRadioGroupFromExample::getSelectedButtonInGroupAsIndexWithExampleButton(QAbstractButton* example) {
    const QList<QAbstractButton*> group = groupOf(example);
    for (qsizetype i = 0; i < group.size(); ++i)
        if (group[i]->isChecked()) return i;
    return -1;
}
