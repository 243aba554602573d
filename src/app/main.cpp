// velunor: the windowed program.
#include "DbError.h"
#include "TClock.h"
#include "TVariables.h"
#include "TdmDataManager.h"
#include "TfrmMain.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(gui);
    QApplication::setApplicationName(QStringLiteral("Velunor Lite 1.3"));
    QApplication::setOrganizationName(QStringLiteral("Ostrel"));

    TVariables variables;
    Variables = &variables;
    const QStringList args = app.arguments().mid(1);
    if (!args.isEmpty())
        variables.SetDBName(QFileInfo(args.first()).absoluteFilePath());

    TfrmMain window(variables);
    frmMain = &window;
    TdmDataManager data(variables);
    dmDataManager = &data;
    try {
        data.OpenDatabase();
        if (data.IsOpen()) {
            variables.SetUserName(QStringLiteral("admin"));
            variables.SetUserId(1);
            variables.SetIsAdmin(true);
        }
    } catch (const DbError& e) {
        QMessageBox::critical(nullptr, QStringLiteral("Ошибка"), e.userMessage());
    }
    window.show();
    int code = app.exec();
    dmDataManager = nullptr;
    frmMain = nullptr;
    Variables = nullptr;
    return code;
}
