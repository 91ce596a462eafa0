// Radio groups made of loose radio buttons: the buttons among the example's
// siblings whose action is the example's, ordered by tag.
//
// A button's action is its "action" property (a string naming what it
// does) and its tag its "tag" property (an integer); a button without an
// action belongs only to the group of an example without one.
#pragma once

#include <cstdint>

#include <QList>

class QAbstractButton;

class SynthesizedRadioGroupFromExample {
public:
    // The group of the example (which must have a parent), by ascending tag.
    static QList<QAbstractButton*> groupOf(QAbstractButton* example);
    // Turns the index-th button on (the index must be within the group);
    // the other buttons are not touched.
    static void setSelectedButtonInGroupWithExampleButton(QAbstractButton* example, int64_t whichItem);
    // The position of the first button that is on, -1 when none.
    static int64_t getSelectedButtonInGroupAsIndexWithExampleButton(QAbstractButton* example);
};
