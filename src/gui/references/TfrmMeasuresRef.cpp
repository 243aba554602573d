/*
 * Configures the list of MEASURES for typing in the grid and has the operation lists requeried
 * whenever a row is stored, since they may show unit names.
 */
#include "gui/references/TfrmMeasuresRef.h"

#include "core/references/TReferenceRules.h"

TfrmMeasuresRef::TfrmMeasuresRef(const TReferenceArgs& args) : TtplBasicList(args) {
    setObjectName(QStringLiteral("frmMeasuresRef"));
    setWindowTitle(QStringLiteral("Единицы измерений"));
    SetHelpContext(14000);
    SetListQuery(QStringLiteral("SELECT * FROM MEASURES"));
    SetTableName(QStringLiteral("MEASURES"));
    SetColumns({{QStringLiteral("CODE"), QStringLiteral("Код"), 60},
                {QStringLiteral("SHORT_TITLE"), QStringLiteral("Наименование"), 120},
                {QStringLiteral("TITLE"), QStringLiteral("Полное наименование"), 200}});
    // No edit dialog is set for this book, so a column left out of this list could not be changed
    // here.
    SetInPlaceFields({QStringLiteral("CODE"), QStringLiteral("SHORT_TITLE"), QStringLiteral("TITLE")});
    SetMaxLength(QStringLiteral("CODE"), 3);
    SetMaxLength(QStringLiteral("SHORT_TITLE"), 5);
    SetMaxLength(QStringLiteral("TITLE"), 20);
    SetUsageTests(TReferenceRules::MeasureUsageTests());
    SetToolBarItems({aInsert, aEdit, nullptr, aRefresh, nullptr, aDelete}, false);
    // The panel and its menu action are hidden together; with the action left in the menu the user
    // could bring the panel back.
    grdDocsList()->SetGroupPanelVisible(false);
    aGroupPanel->setVisible(false);  // no group panel in this book
    resize(480, 400);
}

void TfrmMeasuresRef::AfterRowStored() {
    RequeryOperationLists();
}
