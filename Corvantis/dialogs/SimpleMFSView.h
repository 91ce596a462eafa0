// A lightweight view of one formula tree, optionally selectable and
// deletable as a whole.  In its least form until the formula views are in:
// it owns its tree and answers for it, and draws nothing of it.
#pragma once

#include <QWidget>

struct MFS_NodeStruct;

class SimpleMFSView : public QWidget {
    Q_OBJECT

public:
    explicit SimpleMFSView(QWidget* parent = nullptr);
    ~SimpleMFSView() override;

    bool isEmpty() const { return mfsValue_ == nullptr; }
    MFS_NodeStruct* mfsValue() const { return mfsValue_; }
    // Takes the tree (no copy); the old one is disposed.
    void setMfsValue(MFS_NodeStruct* tree);
    void clearMfs() { setMfsValue(nullptr); }

    bool isSelectAndDeletable() const { return selectAndDeletable_; }
    void setIsSelectAndDeletable(bool on);

private:
    MFS_NodeStruct* mfsValue_ = nullptr;
    bool selectAndDeletable_ = false;
};
