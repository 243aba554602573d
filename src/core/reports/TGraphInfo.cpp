/*
 * Loads chart definitions, runs the statement of a chosen one and saves the resulting points as a
 * semicolon-separated file. Load turns the definitions of a folder into TGraphInfo values; Points
 * takes one of them, reads its statement text relative to the folder it is given and runs it for
 * the dates that Period settles. No state is kept between calls, so Points needs the same folder
 * the definition was loaded from. The checks made here fail with a TReportError whose Russian text
 * names the file or graph concerned.
 */
#include "core/reports/TGraphInfo.h"

#include "core/reports/TDefinitionIndex.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <stdexcept>

// A definition without a TYPE key has an empty Type and so ends up at the last return, as a pie.
TGraphKind TGraphInfo::Kind() const {
    if (Type == QLatin1String("AREA"))
        return TGraphKind::Area;
    if (Type == QLatin1String("POINT"))
        return TGraphKind::Point;
    if (Type == QLatin1String("BAR"))
        return TGraphKind::Bar;
    if (Type == QLatin1String("LINE"))
        return TGraphKind::Line;
    return TGraphKind::Pie;
}

TGraphInfo TGraphInfo::Read(const QString& folder, const QString& fileName) {
    const QString path = QDir(folder).filePath(fileName);
    if (!QFile::exists(path))
        throw TReportError(QStringLiteral("Не найден файл описания графика «%1». Переустановите программу "
                                          "или выберите другой график.")
                               .arg(QDir::toNativeSeparators(path)));
    // Declared outside the try block because the fields are filled from it after the handler.
    QHash<QString, QString> values;
    try {
        values = TDefinitionIndex::ReadValues(path);
    } catch (const std::runtime_error& error) {
        // The reader's error is rethrown with the same text as a TReportError, so callers have one
        // exception type to handle for a missing and for an unreadable definition.
        throw TReportError(QString::fromStdString(error.what()));
    }
    TGraphInfo info;
    info.FileName = fileName;
    info.Title = values.value(QStringLiteral("TITLE"));
    info.SqlFile = values.value(QStringLiteral("SQL"));
    info.Type = values.value(QStringLiteral("TYPE"));
    info.Group = values.value(QStringLiteral("GROUP"));
    // The selector keys come from the same key table, so the file is parsed once for both sets of
    // fields.
    info.Selectors = TReportInfo::FromValues(values);
    return info;
}

namespace TGraphData {

QList<TGraphInfo> Load(const QString& folder) {
    QList<TGraphInfo> graphs;
    // One definition that cannot be read ends the whole load with its exception; no partial list
    // is returned. The order is that of the index, nothing is sorted here.
    for (const TDefinitionIndex::Entry& entry : TDefinitionIndex::Read(folder, QStringLiteral("*.gr")))
        graphs.append(TGraphInfo::Read(folder, entry.fileName));
    return graphs;
}

// Compares names exactly, including case, and returns the first match, or -1 when there is none.
int FindByFile(const QList<TGraphInfo>& graphs, const QString& fileName) {
    for (qsizetype i = 0; i < graphs.size(); ++i)
        if (graphs.at(i).FileName == fileName)
            return int(i);
    return -1;
}

// The two bounds fall back independently: with just the end chosen, the period runs from minDate
// to that end.
TReportParameters Period(const QDate& from, const QDate& to, const QDate& minDate, const QDate& maxDate) {
    TReportParameters parameters;
    parameters.minDate = from.isValid() ? from : minDate;
    parameters.maxDate = to.isValid() ? to : maxDate;
    return parameters;
}

std::vector<TGraphPoint> Points(DbConnection& connection, const QString& folder, const TGraphInfo& graph,
                                const TReportParameters& parameters,
                                const std::optional<QString>& rangeEntry) {
    // Checked before the path is built, since an empty name would resolve to the folder itself.
    // The message falls back to the file name when the graph has no title.
    if (graph.SqlFile.isEmpty())
        throw TReportError(QStringLiteral("В описании графика «%1» не указан файл запроса (SQL=).")
                               .arg(graph.Title.isEmpty() ? graph.FileName : graph.Title));
    const QString sql =
        TReportQuery::ReadText(QDir(folder).filePath(graph.SqlFile), QStringLiteral("запроса графика"));
    // Both conditions are needed: an entry passed for a graph that does not ask for a range is
    // ignored, and a graph that asks for one runs without it when no entry is given.
    const bool ranged = graph.Selectors.SelectRange && rangeEntry.has_value();
    const std::optional<TReportRows> rows =
        TReportQuery::Run(connection, sql, parameters, ranged ? graph.Selectors.RangeField : QString(),
                          ranged ? rangeEntry : std::nullopt, {}, TQuerySource::Graph);
    const int name = rows->ColumnIndex(QStringLiteral("RNAME"));
    const int value = rows->ColumnIndex(QStringLiteral("RVALUE"));
    // When both columns are absent the message names RNAME; RVALUE is reported once RNAME is
    // there.
    if (name < 0 || value < 0)
        throw TReportError(
            QStringLiteral("В результате запроса графика «%1» нет столбца %2. Запрос графика должен "
                           "возвращать столбцы RNAME (подпись) и RVALUE (число). Исправьте файл запроса.")
                .arg(graph.Title.isEmpty() ? graph.FileName : graph.Title,
                     name < 0 ? QStringLiteral("RNAME") : QStringLiteral("RVALUE")));
    // RSERIES is optional: a negative index leaves the series of every point empty.
    const int series = rows->ColumnIndex(QStringLiteral("RSERIES"));
    std::vector<TGraphPoint> points;
    points.reserve(rows->rows.size());
    for (const QVariantList& row : rows->rows) {
        TGraphPoint point;
        point.name = row.at(name).isNull() ? QString() : row.at(name).toString();
        const QVariant v = row.at(value);
        // A null value keeps the default 0 of the point, while a value that does not convert to a
        // number stops the whole run.
        if (!v.isNull()) {
            bool ok = false;
            point.value = v.toDouble(&ok);
            if (!ok)
                throw TReportError(
                    QStringLiteral("Значение RVALUE «%1» графика «%2» не число. Исправьте файл запроса.")
                        .arg(v.toString(), graph.Title.isEmpty() ? graph.FileName : graph.Title));
        }
        if (series >= 0 && !row.at(series).isNull())
            point.series = row.at(series).toString();
        points.push_back(point);
    }
    return points;
}

void WriteCsv(const QString& path, const std::vector<TGraphPoint>& points) {
    // Quotes a field only when it holds a separator, a quote or a line feed, doubling inner
    // quotes: a;b"c becomes "a;b""c".
    auto quoted = [](QString text) {
        if (text.contains(QLatin1Char(';')) || text.contains(QLatin1Char('"')) ||
            text.contains(QLatin1Char('\n')))
            text =
                QLatin1Char('"') + text.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
        return text;
    };
    // One point with a series is enough to give all lines the third field, so the field count
    // stays the same throughout the file.
    const bool withSeries = std::any_of(points.begin(), points.end(),
                                        [](const TGraphPoint& point) { return !point.series.isEmpty(); });
    QByteArray bytes(withSeries ? "RNAME;RVALUE;RSERIES\r\n" : "RNAME;RVALUE\r\n");
    for (const TGraphPoint& point : points) {
        // QString::number ignores the locale, so 12.5 is written as 12.5000 on every system.
        QString line = quoted(point.name) + QLatin1Char(';') + QString::number(point.value, 'f', 4);
        if (withSeries)
            line += QLatin1Char(';') + quoted(point.series);
        bytes += (line + QStringLiteral("\r\n")).toUtf8();
    }
    // QSaveFile writes to a temporary file and replaces the target on commit, so a failed write
    // leaves an earlier file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw TReportError(QStringLiteral("Не удалось записать файл «%1»: %2. Выберите другую папку.")
                               .arg(QDir::toNativeSeparators(path), file.errorString()));
}

}  // namespace TGraphData
