// A formula field that shows one formula tree.  In its least form until the
// formula fields are in: it keeps a copy of its tree, its alignment and
// margins, and draws nothing of it.
#pragma once

#include <QSizeF>
#include <QWidget>

struct MFS_NodeStruct;

class LMVMFSField : public QWidget {
    Q_OBJECT

public:
    explicit LMVMFSField(QWidget* parent = nullptr);
    ~LMVMFSField() override;

    void initializeMfsContext() {}
    bool isEmpty() const { return mfsValue_ == nullptr; }
    MFS_NodeStruct* mfsValue() const { return mfsValue_; }
    // Keeps a copy of the tree (the caller keeps its own).
    void setMfsValue(const MFS_NodeStruct* tree);

    // 0 left, 1 centre, 2 right.
    int alignment() const { return alignment_; }
    void setAlignment(int alignment) { alignment_ = alignment; }
    QSizeF margins() const { return margins_; }
    void setMargins(QSizeF margins) { margins_ = margins; }
    // The size the tree needs with the margins around it.
    QSizeF contentSize() const { return QSizeF(2 * margins_.width(), 2 * margins_.height()); }

private:
    MFS_NodeStruct* mfsValue_ = nullptr;
    int alignment_ = 1;
    QSizeF margins_ = {3.0, 3.0};
};
