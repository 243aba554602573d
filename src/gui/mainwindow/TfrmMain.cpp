#include "TfrmMain.h"

#include "TVariables.h"

#include <QFileInfo>
#include <QLabel>

TfrmMain* frmMain = nullptr;

TfrmMain::TfrmMain(TVariables& variables, QWidget* parent) : QMainWindow(parent), m_variables(variables) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/velunor.svg")));
    auto* placeholder = new QLabel(this);
    placeholder->setAlignment(Qt::AlignCenter);
    setCentralWidget(placeholder);
    resize(1000, 700);
    connect(&m_variables, &TVariables::UserNameChanged, this, &TfrmMain::UpdateCaption);
    UpdateCaption();
}

void TfrmMain::UpdateCaption() {
    QString title = QStringLiteral("Velunor Lite 1.3");
    if (m_variables.UserName().isEmpty()) {
        setWindowTitle(title);
        return;
    }
    setWindowTitle(QStringLiteral("%1 [%2 / %3]")
                       .arg(title, QFileInfo(m_variables.DBName()).fileName(), m_variables.UserName()));
}
