/*
 * Picks the reader for a statement file and hands the file over. DetectFormat() trusts the content
 * before the extension, and Read() passes OFX on as a path, since that reader opens the file
 * itself, but QIF and CSV as bytes.
 */
#include "core/statements/TStatementFile.h"

#include "core/statements/TCsvStatementReader.h"
#include "core/statements/TOfxStatementReader.h"
#include "core/statements/TQifStatementReader.h"

#include <QFile>
#include <QFileInfo>

namespace TStatementFile {

namespace {

// A negative limit reads the whole file; otherwise at most that many bytes are returned.
QByteArray ReadAll(const QString& path, qint64 limit = -1) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw TStatementError(
            0, QStringLiteral("Не удалось прочитать файл «%1»: %2. Проверьте, что файл существует "
                              "и доступен для чтения.")
                   .arg(path, file.errorString()));
    return limit < 0 ? file.readAll() : file.read(limit);
}

}  // namespace

// Takes a bare name without a dot, in any case, as QFileInfo::suffix() gives it.
TStatementFormat FormatFromName(const QString& name) {
    const QString n = name.toLower();
    if (n == QLatin1String("csv") || n == QLatin1String("txt"))
        return TStatementFormat::Csv;
    if (n == QLatin1String("ofx") || n == QLatin1String("qfx"))
        return TStatementFormat::Ofx;
    if (n == QLatin1String("qif"))
        return TStatementFormat::Qif;
    return TStatementFormat::Unknown;
}

TStatementFormat DetectFormat(const QString& path) {
    // Upper case makes the marks below match in any spelling. An OFX mark may stand anywhere in
    // these 4096 bytes, a QIF one only at the start.
    const QByteArray head = ReadAll(path, 4096).toUpper();
    if (head.contains("<OFX>") || head.contains("OFXHEADER"))
        return TStatementFormat::Ofx;
    const QByteArray trimmed = head.trimmed();
    if (trimmed.startsWith("!TYPE:") || trimmed.startsWith("!ACCOUNT") || trimmed.startsWith("!OPTION"))
        return TStatementFormat::Qif;
    const TStatementFormat byName = FormatFromName(QFileInfo(path).suffix());
    // An unknown extension falls back to CSV, so the result is not Unknown.
    return byName == TStatementFormat::Unknown ? TStatementFormat::Csv : byName;
}

TStatement Read(const QString& path, TStatementFormat format, const std::optional<TCsvMapping>& mapping) {
    switch (format) {
        case TStatementFormat::Ofx:
            return TOfxStatementReader::Read(path);
        case TStatementFormat::Qif:
            return TQifStatementReader::Read(ReadAll(path));
        case TStatementFormat::Csv: {
            const QByteArray bytes = ReadAll(path);
            // Without a mapping from the caller, one is worked out from the bytes themselves.
            return TCsvStatementReader::Read(bytes, mapping ? *mapping : TCsvStatementReader::Detect(bytes));
        }
        case TStatementFormat::Unknown:
            break;
    }
    throw TStatementError(
        0, QStringLiteral("Формат файла «%1» не распознан: укажите CSV, OFX или QIF.").arg(path));
}

}  // namespace TStatementFile
