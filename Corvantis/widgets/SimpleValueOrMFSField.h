// A field that shows either a typed value (its editable text field) or a
// formula (its formula view).  Typing into a field that shows a formula
// (a marked angle, say) turns it back into a typed value.
#pragma once

#include <QString>
#include <QVariant>
#include <QWidget>

class QLineEdit;
class SimpleMFSView;
class SimpleValueOrMFSField;
struct MFS_NodeStruct;

class TNQMFSorValueFieldDelegate {
public:
    virtual ~TNQMFSorValueFieldDelegate() = default;
    virtual void fieldWillInsertText(SimpleValueOrMFSField* field) = 0;
    virtual void fieldDidInsertText(SimpleValueOrMFSField* field) = 0;
};

class SimpleValueOrMFSField : public QWidget {
    Q_OBJECT

public:
    explicit SimpleValueOrMFSField(QWidget* parent = nullptr);

    // Finds the two subviews among the children: the last formula view and
    // the last editable text field.  Without both the field stays inert.
    void awakeFromNib();

    QLineEdit* textField() const { return textField_; }
    SimpleMFSView* mfsField() const { return mfsField_; }
    TNQMFSorValueFieldDelegate* typingDelegate() const { return typingDelegate_; }
    void setTypingDelegate(TNQMFSorValueFieldDelegate* delegate) { typingDelegate_ = delegate; }

    // Shows the formula view (true) or the text field (false).
    void setShowsMFS(bool showsMFS);
    // Gives the formula view the tree (or none) and shows the matching view.
    void setMFS(MFS_NodeStruct* tree);
    // Typed text replaces a shown formula; an empty string empties the
    // text field, other text is inserted at its selection.
    void insertText(const QVariant& value);

private:

    QLineEdit* textField_ = nullptr;
    SimpleMFSView* mfsField_ = nullptr;
    TNQMFSorValueFieldDelegate* typingDelegate_ = nullptr;
};
