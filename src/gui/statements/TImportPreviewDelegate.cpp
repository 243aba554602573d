/*
 * Supplies drop-down editors for the category and contractor cells of the import preview and
 * leaves every other cell to TReferenceDelegate. An editor works with IDs: setEditorData loads the
 * row's ID through EditRole, and setModelData writes the chosen key back, upon which the model
 * rechecks the row.
 */
#include "gui/statements/TImportPreviewDelegate.h"

#include "core/data/BuiltinArticles.h"
#include "core/db/DbConnection.h"
#include "gui/statements/TImportPreviewModel.h"
#include "gui/widgets/TLookupCombo.h"

TImportPreviewDelegate::TImportPreviewDelegate(DbConnection& db, QObject* parent)
    : TReferenceDelegate(parent), m_db(db) {}

QWidget* TImportPreviewDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                              const QModelIndex& index) const {
    // The cast gives null for an index of another model, a proxy included, and such cells get the
    // base editor.
    auto* model = qobject_cast<const TImportPreviewModel*>(index.model());
    if (!model ||
        (index.column() != TImportPreviewModel::Article && index.column() != TImportPreviewModel::Contractor))
        return TReferenceDelegate::createEditor(parent, option, index);
    auto* combo = new TLookupCombo(parent);
    combo->setObjectName(index.column() == TImportPreviewModel::Article ? QStringLiteral("cbRowArticle")
                                                                        : QStringLiteral("cbRowContractor"));
    if (index.column() == TImportPreviewModel::Article) {
        // The list holds only categories that fit the row's kind; any kind other than Incoming
        // takes the outgoing ones.
        const int type = model->Row(index.row()).Kind == TOperationKind::Incoming
                             ? BuiltinArticles::kIncomings
                             : BuiltinArticles::kOutcomings;
        // The type is captured by value, so the binder does not depend on this call's local
        // variables.
        combo->setQuery(&m_db,
                        QStringLiteral("SELECT ID, TITLE FROM ARTICLES WHERE OP_TYPE = :T ORDER BY TITLE"),
                        [type](DbStatement& s) { s.bindInt(QStringLiteral("T"), type); });
    } else {
        // A contractor may be left out; the empty choice reaches the model as a null key and is
        // stored as -1.
        combo->setAllowEmpty(true);
        combo->setQuery(&m_db, QStringLiteral("SELECT ID, TITLE FROM CONTRACTORS ORDER BY TITLE"));
    }
    combo->reload();
    // A choice in the list is the answer: it goes into the row at once.
    auto* self = const_cast<TImportPreviewDelegate*>(this);  // Qt's editor factory is const
    connect(combo, &TLookupCombo::keyEdited, self, [self, combo] {
        // The commit must come before the close, because setModelData reads the key from the combo
        // while the editor is still in use.
        emit self->commitData(combo);
        emit self->closeEditor(combo);
    });
    return combo;
}

void TImportPreviewDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    if (auto* combo = qobject_cast<TLookupCombo*>(editor)) {
        // A row without an ID gives an invalid variant here, not -1.
        combo->setCurrentKey(index.data(Qt::EditRole));
        return;
    }
    TReferenceDelegate::setEditorData(editor, index);
}

void TImportPreviewDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                          const QModelIndex& index) const {
    if (auto* combo = qobject_cast<TLookupCombo*>(editor)) {
        model->setData(index, combo->currentKey(), Qt::EditRole);
        return;
    }
    TReferenceDelegate::setModelData(editor, model, index);
}
