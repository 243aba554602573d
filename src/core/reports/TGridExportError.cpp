/*
 * Builds the text of a failed save from the path, an optional reason line and fixed advice, and
 * returns the exception for the caller to throw.
 */
#include "core/reports/TGridExportError.h"

#include <QDir>

TGridExportError TGridExportError::CannotWrite(const QString& path, const QString& reason) {
    QString text = QStringLiteral("Не удалось сохранить файл «%1».").arg(QDir::toNativeSeparators(path));
    if (!reason.isEmpty())
        text += u'\n' + reason;
    text += QStringLiteral(
        "\nПроверьте, что папка существует и доступна для записи, а на диске есть место, "
        "или сохраните файл под другим именем.");
    return TGridExportError(text);
}
