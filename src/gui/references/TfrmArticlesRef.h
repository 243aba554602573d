#pragma once

#include "gui/templates/TtplBasicTree.h"

// "Статьи": the categories of incomes and expenses as one tree of groups and categories,
// changed right in the tree: titles are typed in place, "Создать" adds a category and
// "Создать группу" a group beside the current category or inside the current group, and a
// node is moved by dragging it onto a group of the same operation kind. Built-in nodes
// (with a UID) keep their titles and cannot be deleted, and neither can a category that an
// operation or a template names. Pickers open it with the row filter "OP_TYPE = 1"
// (incomes) or "OP_TYPE = 2" (expenses).
class TfrmArticlesRef : public TtplBasicTree {
    Q_OBJECT
public:
    explicit TfrmArticlesRef(const TReferenceArgs& args);

protected:
    void aInsertExecute() override;
    void aInsertGroupExecute() override;
    void aEditExecute() override;
    bool aInsertEnabled() const override;
    bool aInsertGroupEnabled() const override;
    bool aEditEnabled() const override;
    bool IsInUse(qint64 key) override;
    std::optional<QString> MoveRefusal(qint64 id, qint64 newParentId) override;
    void AfterRowStored() override;

private:
    void InsertNode(bool group);
    bool IsBuiltinNode(qint64 id) const;
};
