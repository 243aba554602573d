#pragma once

#include "gui/templates/TtplBasicTree.h"

// "Товары / виды работ": goods and kinds of work as a tree of groups and items. An item is
// created and changed in the dialog TfrmItemEdit; a group is created here ("Создать группу")
// and retitled in place. New nodes go into the current group, or beside the current item;
// on an empty tree they start at the top. A node is moved by dragging it onto a group. An
// item that an operation or a template names cannot be deleted, nor can a group that still
// holds nodes.
class TfrmItemsRef : public TtplBasicTree {
    Q_OBJECT
public:
    explicit TfrmItemsRef(const TReferenceArgs& args);

    // The group new nodes go into: the current node when it is a group, otherwise its own
    // group (null: the top level).
    QVariant NewNodeParent() const;

protected:
    void aInsertGroupExecute() override;
    void aEditExecute() override;
    void aInsertCopyExecute() override;
    bool aInsertEnabled() const override;
    bool aInsertGroupEnabled() const override;
    bool aEditEnabled() const override;
    bool aInsertCopyEnabled() const override;
    QVariant DialogOpenParam() const override { return NewNodeParent(); }
    QString DeletePlaceTag() const override;
    std::optional<QString> MoveRefusal(qint64 id, qint64 newParentId) override;
    void AfterRowStored() override;

private:
    bool IsGroup(qint64 id) const;
};
