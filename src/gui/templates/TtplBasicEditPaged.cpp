/*
 * Lays out an edit dialog as a tab widget that fills the client area; AddPage appends a tab and
 * hands back its empty page for the caller to fill with controls, so tabs stand in call order.
 */
#include "gui/templates/TtplBasicEditPaged.h"

#include <QTabWidget>
#include <QVBoxLayout>

TtplBasicEditPaged::TtplBasicEditPaged(const TEditDialogArgs& args, const QString& tableName,
                                       const QString& keyFieldName)
    : TtplBasicEdit(args, tableName, keyFieldName) {
    auto* layout = new QVBoxLayout(ClientArea());
    layout->setContentsMargins(4, 4, 4, 4);
    m_pages = new QTabWidget(ClientArea());
    m_pages->setObjectName(QStringLiteral("pcPages"));
    layout->addWidget(m_pages);
}

QWidget* TtplBasicEditPaged::AddPage(const QString& objectName, const QString& caption) {
    auto* page = new QWidget(m_pages);
    page->setObjectName(objectName);
    m_pages->addTab(page, caption);
    return page;
}
