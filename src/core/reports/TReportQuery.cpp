/*
 * Turns the SQL text of a report or graph into typed rows in memory. Each statement first goes
 * through PrepareReading, which refuses empty or writing SQL; Run then binds the parameters the
 * text names, copies the column descriptions and steps through the result. RangeEntries builds its
 * own SELECT from a report's definition and sends it through the same check. Faults of the
 * definition leave as TReportError, with a text meant for the user.
 */
#include "core/reports/TReportQuery.h"

#include "core/db/DbError.h"
#include "core/support/Windows1251.h"

#include <QDir>
#include <QFile>

int TReportRows::ColumnIndex(const QString& name) const {
    // Of two columns whose names differ only in case, the first one is returned.
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

namespace TReportQuery {

QString ReadText(const QString& path, const QString& what) {
    QFile file(path);
    // A missing file is told apart from one that cannot be opened because the advice to the user
    // differs: the definition in one case, the rights in the other.
    if (!file.exists())
        throw TReportError(QStringLiteral("Не найден файл %1 «%2». Проверьте описание отчета или "
                                          "переустановите программу.")
                               .arg(what, QDir::toNativeSeparators(path)));
    if (!file.open(QIODevice::ReadOnly))
        throw TReportError(QStringLiteral("Не удалось прочитать файл %1 «%2»: %3. Проверьте права на файл.")
                               .arg(what, QDir::toNativeSeparators(path), file.errorString()));
    const QByteArray bytes = file.readAll();
    static const QByteArray kUtf8Mark("\xEF\xBB\xBF");
    // The mark is cut off before decoding, or it would become the first character of the statement
    // or layout.
    return bytes.startsWith(kUtf8Mark) ? QString::fromUtf8(bytes.mid(kUtf8Mark.size()))
                                       : Windows1251::Decode(bytes);
}

DbStatement PrepareReading(DbConnection& connection, const QString& sql, TQuerySource source) {
    const bool graph = source == TQuerySource::Graph;
    if (sql.trimmed().isEmpty())
        throw TReportError(
            graph ? QStringLiteral("Запрос графика пуст. Проверьте файл запроса в описании графика.")
                  : QStringLiteral("Запрос отчета пуст. Проверьте файл запроса в описании отчета."));
    DbStatement statement = connection.prepare(sql);
    // The check needs a prepared statement but comes before the first step, which is why the
    // message can say that the data are unchanged.
    if (!statement.isReadOnly())
        throw TReportError(
            (graph ? QStringLiteral("Запрос графика изменяет данные, а график может их только читать. ")
                   : QStringLiteral("Запрос отчета изменяет данные, а отчет может их только читать. ")) +
            QStringLiteral("Запрос не выполнен, данные не изменены. Исправьте файл запроса."));
    return statement;
}

std::optional<TReportRows> Run(DbConnection& connection, const QString& sql,
                               const TReportParameters& parameters, const QString& rangeField,
                               const std::optional<QString>& rangeEntry,
                               const std::function<bool(qsizetype rows)>& progress, TQuerySource source) {
    DbStatement statement = PrepareReading(connection, sql, source);
    // Binding only the names found in the statement lets it use any subset of the four parameters,
    // or none.
    auto bindIfNamed = [&statement](const QString& name, const QVariant& value) {
        if (statement.hasParameter(name))
            statement.bind(name, value);
    };
    bindIfNamed(QStringLiteral("MINDATE"), QDateTime(parameters.minDate, QTime(0, 0)));
    bindIfNamed(QStringLiteral("MAXDATE"), QDateTime(parameters.maxDate, QTime(23, 59, 59)));
    bindIfNamed(QStringLiteral("USERID"), parameters.userId);
    bindIfNamed(QStringLiteral("ISADMIN"), parameters.isAdmin);

    TReportRows result;
    for (int c = 0; c < statement.columnCount(); ++c)
        result.columns.push_back({statement.columnName(c), statement.columnKind(c)});
    int rangeColumn = -1;
    // Presence is tested, not emptiness: an entry that is an empty string still filters. The
    // column is looked up before the first row, so a wrong RANGE_FIELD is reported even when the
    // result has no rows.
    if (rangeEntry) {
        rangeColumn = result.ColumnIndex(rangeField);
        if (rangeColumn < 0)
            throw TReportError(
                (source == TQuerySource::Graph
                     ? QStringLiteral("В результате запроса графика нет столбца «%1», по которому отбирает "
                                      "диапазон. Исправьте RANGE_FIELD в описании графика.")
                     : QStringLiteral("В результате запроса отчета нет столбца «%1», по которому отбирает "
                                      "диапазон. Исправьте RANGE_FIELD в описании отчета."))
                    .arg(rangeField));
    }
    qsizetype read = 0;
    while (statement.next()) {
        if (rangeColumn >= 0 && (statement.isNull(rangeColumn) || statement.text(rangeColumn) != *rangeEntry))
            continue;
        QVariantList row;
        row.reserve(qsizetype(result.columns.size()));
        for (int c = 0; c < int(result.columns.size()); ++c)
            row.append(statement.value(c));
        result.rows.push_back(std::move(row));
        // Only kept rows are counted, and only when progress is given. With 2500 kept rows it is
        // called at 1024 and 2048, with no last call at the end. On cancel the rows gathered so
        // far are dropped with the result.
        if (progress && ++read % 1024 == 0 && !progress(read)) {
            statement.reset();
            return std::nullopt;
        }
    }
    return result;
}

QStringList RangeEntries(DbConnection& connection, const TReportInfo& report) {
    // Field names, source and filter become part of the SQL as written, since a parameter can
    // stand only for a value. Field TITLE, key ID and source ARTICLES give SELECT TITLE, ID FROM
    // ARTICLES.
    QString sql = QStringLiteral("SELECT ") + report.RangeListField;
    if (!report.RangeKeyField.isEmpty())
        sql += QStringLiteral(", ") + report.RangeKeyField;
    sql += QStringLiteral(" FROM ") + report.RangeListSource;
    if (report.RangeListSourceFiltered && !report.RangeListSourceFilter.isEmpty())
        sql += QStringLiteral(" WHERE ") + report.RangeListSourceFilter;
    DbStatement statement = PrepareReading(connection, sql);
    QStringList entries;
    // Only the first column is read, the key is not returned. A NULL becomes an empty entry, so
    // the list has exactly one entry per row.
    while (statement.next())
        entries.append(statement.isNull(0) ? QString() : statement.text(0));
    return entries;
}

}  // namespace TReportQuery
