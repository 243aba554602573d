#include "gui/support/THelp.h"

#include "core/app/TVariables.h"
#include "gui/support/TMessageBox.h"
#include "gui/support/TShell.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

void ShowHelpTopic(int topic, QWidget* parent) {
    const QString folder = (Variables ? Variables->AppPath() : QString()) + QStringLiteral("help/");
    for (const QString& name : {QStringLiteral("topic%1.html").arg(topic), QStringLiteral("index.html")}) {
        const QString path = folder + name;
        if (QFileInfo::exists(path)) {
            TShell::OpenUrl(QUrl::fromLocalFile(path).toString());
            return;
        }
    }
    TMessageBox::Information(QStringLiteral("Справка не установлена: не найдена папка «%1». "
                                            "Установите программу заново вместе со справкой.")
                                 .arg(QDir::toNativeSeparators(folder)),
                             QStringLiteral("Справка"), parent);
}
