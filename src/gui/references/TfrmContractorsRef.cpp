/*
 * Configures the general list form for the contractors table: the constructor states the query,
 * columns, dialog and tests, and the base class works from them.
 */
#include "gui/references/TfrmContractorsRef.h"

#include "core/references/TReferenceRules.h"
#include "gui/references/TfrmContractorEdit.h"

#include <QMenu>

TfrmContractorsRef::TfrmContractorsRef(const TReferenceArgs& args) : TtplBasicList(args) {
    setObjectName(QStringLiteral("frmContractorsRef"));
    setWindowTitle(QStringLiteral("Контрагенты"));
    SetHelpContext(15000);
    SetListQuery(QStringLiteral("SELECT * FROM CONTRACTORS"));
    SetTableName(QStringLiteral("CONTRACTORS"));
    SetColumns({{QStringLiteral("TITLE"), QStringLiteral("Название"), 200},
                {QStringLiteral("PHONE"), QStringLiteral("Телефон"), 130},
                {QStringLiteral("FAX"), QStringLiteral("Факс"), 130},
                {QStringLiteral("E_MAIL"), QStringLiteral("E-Mail"), 140},
                {QStringLiteral("ADDRESS"), QStringLiteral("Адрес"), 180},
                {QStringLiteral("COMMENTS"), QStringLiteral("Примечание"), 160}});
    // The preview line reads the same field as the last column, so the query has to keep returning
    // it.
    grdDocsList()->SetPreviewField(QStringLiteral("COMMENTS"));
    // Rows are created, copied and changed through this dialog type.
    SetEditDialog<TfrmContractorEdit>();
    // These tests look for operations and templates that name the contractor; a hit bars its
    // deletion.
    SetUsageTests(TReferenceRules::ContractorUsageTests());
    SetToolBarItems({aInsert, aInsertCopy, aEdit, nullptr, aRefresh, nullptr, ViewMenu()->menuAction(),
                     nullptr, aSaveAs, aDelete});
    resize(760, 460);
}
