#pragma once

#include "gui/templates/TtplBasicEdit.h"

class QTabWidget;

// An edit dialog whose controls stand on pages: the page control pcPages fills the space
// above the button strip (4 pixels from each edge).
class TtplBasicEditPaged : public TtplBasicEdit {
    Q_OBJECT
public:
    TtplBasicEditPaged(const TEditDialogArgs& args, const QString& tableName,
                       const QString& keyFieldName = QStringLiteral("ID"));

    QTabWidget* pcPages() const { return m_pages; }
    // A new page at the end; a concrete dialog builds its controls on it.
    QWidget* AddPage(const QString& objectName, const QString& caption);

private:
    QTabWidget* m_pages = nullptr;
};
