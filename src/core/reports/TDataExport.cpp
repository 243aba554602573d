/*
 * Checks the options, then writes each requested object to its own file. Run drives it: it matches
 * each object to the database's own list, opens a QSaveFile and hands it to Write, whose Writer
 * reads the rows, turns each value into UTF-8 text, encodes it into a buffer and flushes that to
 * the device. A Writer keeps the current row and column as state, so an error met deep inside an
 * encoding step can name the cell. Failures and cancels travel as exceptions back to Run, which
 * drops the unfinished file and reports what was written.
 */
#include "core/reports/TDataExport.h"

#include "core/db/DbConnection.h"
#include "core/db/DbError.h"
#include "core/reports/TDataExportError.h"
#include "core/reports/TExportValueText.h"

#include <QDir>
#include <QFileInfo>
#include <QIODevice>
#include <QSaveFile>

#include <vector>

namespace {

// The buffer goes to the device once it holds 262144 bytes or more. It is tested after whole rows
// only, so it can grow past this by the length of a row.
constexpr qsizetype kFlushBytes = 1 << 18;
constexpr qint64 kProgressRows = 4096;

// Quotes a name the database itself gave (never text typed by a user).
QString QuotedIdentifier(const QString& name) {
    QString quoted = name;
    // An inner quote is doubled so that it can't end the identifier early: A"B becomes "A""B".
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

bool IsXmlNameStart(QChar c) {
    return c.isLetter() || c == QLatin1Char('_');
}

// Stricter than XML itself: a colon is refused, and so is a leading digit, hyphen or dot. SUM_2
// passes, 2_SUM does not, and an expression column named count(*) fails at the bracket. Letters of
// any alphabet pass here; whether the chosen encoding has them is found out when the tag is
// encoded.
bool IsXmlName(const QString& name) {
    if (name.isEmpty() || !IsXmlNameStart(name.at(0)))
        return false;
    for (QChar c : name)
        if (!IsXmlNameStart(c) && !c.isDigit() && c != QLatin1Char('-') && c != QLatin1Char('.'))
            return false;
    return true;
}

// What a stopped export leaves: the files written, the objects not written.
QString Summary(const QStringList& written, const QList<TExportObject>& left) {
    // Only file names are listed, without the folder. The caller passes the objects from the
    // failed one onwards, so that one is counted among those not written.
    QStringList files;
    for (const QString& path : written)
        files << QFileInfo(path).fileName();
    QStringList titles;
    for (const TExportObject& object : left)
        titles << QStringLiteral("«%1»").arg(object.title);
    QString text = files.isEmpty()
                       ? QStringLiteral("Ни один файл не записан.")
                       : QStringLiteral("Записаны полностью: %1.").arg(files.join(QStringLiteral(", ")));
    if (!titles.isEmpty())
        text += QStringLiteral("\nНе выгружены: %1.").arg(titles.join(QStringLiteral(", ")));
    return text;
}

// A tab between quotation marks would look like a blank in the message, so it is named in words.
QString Shown(const QString& character) {
    if (character == QLatin1String("\t"))
        return QStringLiteral("табуляция");
    return QStringLiteral("«%1»").arg(character);
}

}  // namespace

// ---- the options ----------------------------------------------------------------------

QString TDataExport::SeparatorOf(const QString& typed) {
    QString separator = typed;
    // Each "/t" is replaced wherever it stands, and only in lower case. Typing "/t/t" gives two
    // tabs, which CheckFormat then refuses as longer than one character.
    separator.replace(QStringLiteral("/t"), QStringLiteral("\t"));
    return separator;
}

QString TDataExport::Extension(TDataExportOptions::Format format) {
    return format == TDataExportOptions::Format::Xml ? QStringLiteral("xml") : QStringLiteral("csv");
}

QString TDataExport::FilePath(const QString& folder, const QString& table,
                              TDataExportOptions::Format format) {
    return QDir(folder).filePath(table + QLatin1Char('.') + Extension(format));
}

QString TDataExport::CheckPeriod(const TDataExportOptions& options) {
    // An empty result means no objection, here and in the other checks. The dates are not looked
    // at unless the period is switched on.
    if (!options.periodOnly)
        return {};
    if (!options.from.isValid() || !options.to.isValid())
        return QStringLiteral(
            "Укажите обе даты периода («с» и «по») или снимите отметку «Только за период».");
    // Equal dates are accepted and mean a single day.
    if (options.from > options.to)
        return QStringLiteral("Дата «с» (%1) позже даты «по» (%2). Исправьте период.")
            .arg(options.from.toString(QStringLiteral("dd.MM.yyyy")),
                 options.to.toString(QStringLiteral("dd.MM.yyyy")));
    return {};
}

QString TDataExport::CheckFormat(const TDataExportOptions& options) {
    // The separator and the mark play no part in XML, so leftover CSV settings can't block an XML
    // export.
    if (options.format != TDataExportOptions::Format::Csv)
        return {};
    const QString separator = SeparatorOf(options.separator);
    const QString& quote = options.quote;
    const auto isLineBreak = [](const QString& s) {
        return s.contains(QLatin1Char('\r')) || s.contains(QLatin1Char('\n'));
    };
    if (separator.isEmpty())
        return QStringLiteral("Укажите разделитель полей: например, «,», «;» или «/t» (табуляция).");
    if (separator.size() != 1 || isLineBreak(separator))
        return QStringLiteral(
            "Разделитель полей должен быть одним символом (или «/t» для табуляции), "
            "иначе файл не прочитать другими программами. Исправьте разделитель.");
    // The size counts UTF-16 units, so a character outside the basic plane, which takes two, is
    // refused as well. An empty mark is allowed.
    if (quote.size() > 1 || isLineBreak(quote))
        return QStringLiteral(
            "Ограничитель должен быть одним символом (обычно двойная кавычка \") или "
            "пустым, иначе файл не прочитать другими программами. Исправьте ограничитель.");
    // The separator is known to be non-empty by now, so an empty mark never matches it.
    if (quote == separator)
        return QStringLiteral("Разделитель полей и ограничитель не могут совпадать. Исправьте один из них.");
    // The Writer encodes both marks once, in its constructor, and ignores the outcome there. This
    // test is what lets it do so.
    const TExportEncoder encoder(options.encoding);
    for (const QString& mark : {separator, quote})
        if (!encoder.CanEncode(mark))
            return QStringLiteral(
                       "Символ %1 нельзя записать в кодировке %2. Выберите другой символ или "
                       "кодировку UTF-8.")
                .arg(Shown(mark), encoder.DisplayName());
    return {};
}

QString TDataExport::CheckFolder(const QString& folder) {
    // Trimming serves this test only; the folder is used further on exactly as given.
    if (folder.trimmed().isEmpty())
        return QStringLiteral("Укажите папку для экспорта.");
    const QFileInfo info(folder);
    const QString shown = QDir::toNativeSeparators(folder);
    if (!info.exists())
        return QStringLiteral("Папка «%1» не существует. Укажите существующую папку.").arg(shown);
    if (!info.isDir())
        return QStringLiteral("«%1» — не папка. Укажите папку для экспорта.").arg(shown);
    if (!info.isWritable())
        return QStringLiteral("В папку «%1» нельзя записывать. Выберите другую папку.").arg(shown);
    return {};
}

QString TDataExport::Check(const TDataExportOptions& options) {
    // All three checks run before the loop starts, so the folder is looked up on disk even when
    // the period is already wrong. The order decides which message the user sees first.
    for (const QString& problem : {CheckPeriod(options), CheckFormat(options), CheckFolder(options.folder)})
        if (!problem.isEmpty())
            return problem;
    return {};
}

// ---- one object ------------------------------------------------------------------------

class TDataExport::Writer {
public:
    // Keeps references to the owner's options, the object and the device, so all of them must
    // outlive the Writer. One Writer serves one Run: the XML tags are appended to lists that are
    // never cleared.
    Writer(TDataExport& owner, const TExportObject& object, QIODevice& device)
        : m_owner(owner),
          m_options(owner.m_options),
          m_object(object),
          m_device(device),
          m_encoder(m_options.encoding),
          m_text(m_options.locale) {
        // The room above the flush limit lets an ordinary last row cross it without a
        // reallocation.
        m_buffer.reserve(kFlushBytes + 65536);
        m_value.reserve(4096);
        if (m_options.format == TDataExportOptions::Format::Csv) {
            // The marks are kept twice. The UTF-8 form is searched for in the values, which are
            // UTF-8 until they are encoded; the encoded form is what goes into the buffer.
            m_separator = SeparatorOf(m_options.separator).toUtf8();
            m_quote = m_options.quote.toUtf8();
            m_separatorOut = Encoded(m_separator);
            m_quoteOut = Encoded(m_quote);
            m_quoteTwice = m_quoteOut + m_quoteOut;
        }
    }

    // Returns the number of rows written. The device gets everything by the time this returns, but
    // making the file final is left to the caller.
    qint64 Run(bool* wholeTable) {
        const QString table = QuotedIdentifier(m_object.table);
        // Prepared without a condition first, to learn from its columns whether CDATE exists.
        // Naming CDATE in a query on a table that lacks it would be an error.
        DbStatement statement = m_owner.m_connection.prepare(QStringLiteral("SELECT * FROM ") + table);
        const bool hasDate = statement.columnIndex(QStringLiteral("CDATE")) >= 0;
        const bool filtered = m_options.periodOnly && hasDate;
        if (wholeTable)
            *wholeTable = m_options.periodOnly && !hasDate;
        const QString where = QStringLiteral(" WHERE CDATE >= :DATE_FROM AND CDATE < :DATE_TILL");
        // The end is exclusive and lies one day after the chosen date: for 1 to 31 March the
        // bounds are 1 March and 1 April. The whole last day is covered without having to name its
        // last moment.
        auto bindPeriod = [&](DbStatement& s) {
            s.bindText(QStringLiteral("DATE_FROM"), DbTypes::dateToSql(m_options.from));
            s.bindText(QStringLiteral("DATE_TILL"), DbTypes::dateToSql(m_options.to.addDays(1)));
        };
        if (filtered) {
            statement = m_owner.m_connection.prepare(QStringLiteral("SELECT * FROM ") + table + where);
            bindPeriod(statement);
        }
        qint64 total = -1;
        // Counting costs an additional query, so it is done only when someone listens. It uses the
        // same condition as the export, or the total would not match the rows.
        if (m_owner.m_progress) {
            DbStatement count = m_owner.m_connection.prepare(QStringLiteral("SELECT count(*) FROM ") + table +
                                                             (filtered ? where : QString()));
            if (filtered)
                bindPeriod(count);
            total = count.next() ? count.int64(0) : 0;
            // The call with 0 rows lets the user stop before anything is written to the device.
            if (!m_owner.m_progress(m_object, 0, total))
                throw Cancelled{};
        }

        const int columns = statement.columnCount();
        std::vector<DbTypes::ColumnKind> kinds;
        std::vector<QByteArray> names;
        for (int c = 0; c < columns; ++c) {
            kinds.push_back(statement.columnKind(c));
            names.push_back(statement.columnName(c).toUtf8());
        }
        m_idColumn = statement.columnIndex(QStringLiteral("ID"));
        // Place() reads the column names through this pointer. They are local to this method, so
        // the pointer is good only while it runs.
        m_names = &names;

        const bool csv = m_options.format == TDataExportOptions::Format::Csv;
        // A UTF-8 text file says so by its byte-order mark: spreadsheets otherwise read it in
        // the system's code page.
        if (csv && m_options.encoding == TExportEncoder::Encoding::Utf8)
            m_buffer.append("\xEF\xBB\xBF");
        if (csv)
            WriteCsvHeader(statement);
        else
            WriteXmlHead(statement);

        qint64 rows = 0;
        while (statement.next()) {
            ++rows;
            // The row, the statement and below the column are set before the value is read,
            // because Place() builds its message from them if the value can't be written.
            m_row = rows;
            m_statement = &statement;
            if (csv) {
                for (int c = 0; c < columns; ++c) {
                    if (c > 0)
                        m_buffer.append(m_separatorOut);
                    m_column = c;
                    m_value.resize(0);  // keeps its memory
                    m_text.Append(statement, c, kinds[size_t(c)], m_value);
                    AppendCsvField(m_value);
                }
                m_buffer.append("\r\n", 2);
            } else {
                m_buffer.append("  <record>\r\n");
                for (int c = 0; c < columns; ++c) {
                    m_column = c;
                    m_value.resize(0);  // keeps its memory
                    m_text.Append(statement, c, kinds[size_t(c)], m_value);
                    m_buffer.append(m_openTags[size_t(c)]);
                    AppendXmlText(m_value);
                    m_buffer.append(m_closeTags[size_t(c)]);
                }
                m_buffer.append("  </record>\r\n");
            }
            if (m_buffer.size() >= kFlushBytes)
                Flush();
            // The callback is reached only on multiples of 4096 rows, as the remainder is tested
            // before it is called.
            if (m_owner.m_progress && rows % kProgressRows == 0 && !m_owner.m_progress(m_object, rows, total))
                throw Cancelled{};
        }
        // No row is current after the last next(), so Place() must not read an ID from the
        // statement any more.
        m_statement = nullptr;
        if (!csv)
            m_buffer.append("</records>\r\n");
        Flush();
        // The last call comes before the file is committed, so false here still discards it. The
        // larger of the two numbers is passed so that the rows done never exceed the total.
        if (m_owner.m_progress && !m_owner.m_progress(m_object, rows, qMax(total, rows)))
            throw Cancelled{};
        return rows;
    }

private:
    QByteArray Encoded(const QByteArray& utf8) const {
        QByteArray out;
        m_encoder.Append(utf8, out);  // the options were checked: the marks have codes
        return out;
    }

    // Names the cell being written, for error messages. Row 0 stands for the header. With an ID
    // column that is not null the row reads like "5 (ID = 17)", which lets the user find the
    // record, since row numbers follow the order of the query.
    QString Place() const {
        const QString column = QString::fromUtf8((*m_names)[size_t(m_column)]);
        if (m_row == 0)
            return QStringLiteral("«%1» (%2), заголовок столбца %3")
                .arg(m_object.title, m_object.table, column);
        QString row = QString::number(m_row);
        if (m_statement && m_idColumn >= 0 && !m_statement->isNull(m_idColumn))
            row += QStringLiteral(" (ID = %1)").arg(m_statement->int64(m_idColumn));
        // All the texts go into one arg() call, which substitutes them in a single pass. A "%1"
        // inside a title is therefore not taken for a placeholder.
        return QStringLiteral("«%1» (%2), строка %3, столбец %4")
            .arg(m_object.title, m_object.table, row, column);
    }

    void Encode(QByteArrayView utf8) { Encode(utf8, m_buffer); }
    // The separate output serves the XML tags, which are encoded once and kept; the overload above
    // writes to the buffer.
    void Encode(QByteArrayView utf8, QByteArray& out) {
        char32_t bad = 0;
        if (!m_encoder.Append(utf8, out, &bad))
            throw TDataExportError(QStringLiteral("%1: символ %2 нельзя записать в кодировке %3.\n"
                                                  "Выберите кодировку UTF-8 или исправьте значение.")
                                       .arg(Place(), TExportEncoder::Describe(bad), m_encoder.DisplayName()));
    }

    void AppendCsvField(QByteArrayView value) {
        // Without a mark nothing can be escaped, so the value either goes out as it is or stops
        // the export.
        if (m_quote.isEmpty()) {
            const bool breaks = value.contains('\n') || value.contains('\r');
            if (breaks || value.contains(QByteArrayView(m_separator)))
                throw TDataExportError(
                    QStringLiteral("%1: значение содержит %2, а ограничитель не задан, и столбцы в файле "
                                   "сместились бы.\nУкажите ограничитель (обычно двойная кавычка \").")
                        .arg(Place(), breaks ? QStringLiteral("перевод строки")
                                             : QStringLiteral("разделитель полей ") +
                                                   Shown(QString::fromUtf8(m_separator))));
            Encode(value);
            return;
        }
        m_buffer.append(m_quoteOut);
        qsizetype from = 0;
        for (;;) {
            // A byte search is enough even for a mark of several bytes, as a UTF-8 character never
            // matches in the middle of another. With the mark " the value a"b is written as
            // "a""b", and an empty value as "".
            const qsizetype at = value.indexOf(QByteArrayView(m_quote), from);
            if (at < 0)
                break;
            Encode(value.sliced(from, at - from));
            m_buffer.append(m_quoteTwice);
            from = at + m_quote.size();
        }
        Encode(value.sliced(from));
        m_buffer.append(m_quoteOut);
    }

    // Names pass through AppendCsvField like any value, so they are enclosed, doubled or refused
    // by the same rules.
    void WriteCsvHeader(const DbStatement& statement) {
        m_row = 0;
        for (int c = 0; c < statement.columnCount(); ++c) {
            if (c > 0)
                m_buffer.append(m_separatorOut);
            m_column = c;
            AppendCsvField((*m_names)[size_t(c)]);
        }
        m_buffer.append("\r\n", 2);
    }

    void WriteXmlHead(const DbStatement& statement) {
        m_row = 0;
        for (int c = 0; c < statement.columnCount(); ++c) {
            m_column = c;
            const QString name = statement.columnName(c);
            if (!IsXmlName(name))
                throw TDataExportError(
                    QStringLiteral("%1: имя столбца не может быть именем элемента XML.\nВыберите формат CSV.")
                        .arg(Place()));
            QByteArray encoded;
            // Each tag is encoded once here and reused for each row. Names the encoding can't hold
            // thus stop the export before the first row.
            Encode(name.toUtf8(), encoded);
            m_openTags.push_back(QByteArrayLiteral("    <") + encoded + '>');
            m_closeTags.push_back(QByteArrayLiteral("</") + encoded + QByteArrayLiteral(">\r\n"));
        }
        m_buffer.append(QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"") + m_encoder.XmlName() +
                        QByteArrayLiteral("\" ?>\r\n<records>\r\n"));
    }

    // The value as element text: &, <, > and CR as references; characters XML 1.0 has no
    // place for are refused.
    void AppendXmlText(QByteArrayView value) {
        const auto* p = reinterpret_cast<const unsigned char*>(value.data());
        const qsizetype n = value.size();
        // Start of the stretch not yet written. Ordinary bytes are only passed over and go out
        // together when a reference or the end is reached: a<b gives "a", then "&lt;", then "b".
        qsizetype done = 0;
        for (qsizetype i = 0; i < n; ++i) {
            // Looking at single bytes is enough, since in UTF-8 the bytes of a longer character
            // are all 0x80 or above and can't be mistaken for these marks. A CR needs a reference
            // because an XML parser would turn a bare one into a line feed. U+FFFE and U+FFFF are
            // the sequences EF BF BE and EF BF BF.
            const unsigned char c = p[i];
            const char* reference = nullptr;
            if (c == '&')
                reference = "&amp;";
            else if (c == '<')
                reference = "&lt;";
            else if (c == '>')
                reference = "&gt;";
            else if (c == '\r')
                reference = "&#13;";
            else if (c < 0x20 && c != '\t' && c != '\n')
                RefuseXmlCharacter(c);
            else if (c == 0xEF && i + 2 < n && p[i + 1] == 0xBF && (p[i + 2] == 0xBE || p[i + 2] == 0xBF))
                RefuseXmlCharacter(p[i + 2] == 0xBE ? 0xFFFE : 0xFFFF);
            if (!reference)
                continue;
            Encode(value.sliced(done, i - done));
            m_buffer.append(reference);
            done = i + 1;
        }
        Encode(value.sliced(done));
    }

    [[noreturn]] void RefuseXmlCharacter(char32_t character) {
        throw TDataExportError(QStringLiteral("%1: значение содержит управляющий символ %2, которого не "
                                              "может быть в документе XML.\nИсправьте значение или "
                                              "выберите формат CSV.")
                                   .arg(Place(), TExportEncoder::Describe(character)));
    }

    void Flush() {
        if (m_buffer.isEmpty())
            return;
        // A short write counts as a failure too, as the rest of the buffer would be lost.
        if (m_device.write(m_buffer) != m_buffer.size())
            throw TDataExportError(QStringLiteral("Не удалось записать файл таблицы «%1»: %2.\n"
                                                  "Проверьте место на диске и права на папку.")
                                       .arg(m_object.title, m_device.errorString()));
        m_buffer.resize(0);  // keeps its memory
    }

    TDataExport& m_owner;
    const TDataExportOptions& m_options;
    const TExportObject& m_object;
    QIODevice& m_device;
    TExportEncoder m_encoder;
    TExportValueText m_text;
    QByteArray m_separator, m_quote;  // UTF-8
    QByteArray m_separatorOut, m_quoteOut, m_quoteTwice;
    std::vector<QByteArray> m_openTags, m_closeTags;
    QByteArray m_buffer;
    QByteArray m_value;
    const std::vector<QByteArray>* m_names = nullptr;
    const DbStatement* m_statement = nullptr;
    int m_idColumn = -1;
    qint64 m_row = 0;
    int m_column = 0;
};

// ---- the run ------------------------------------------------------------------------

TDataExport::TDataExport(DbConnection& connection, const TDataExportOptions& options)
    : m_connection(connection), m_options(options) {}

qint64 TDataExport::Write(const TExportObject& object, QIODevice& device, bool* wholeTable) {
    Writer writer(*this, object, device);
    return writer.Run(wholeTable);
}

TDataExportResult TDataExport::Run(const QList<TExportObject>& objects) {
    // Wrong options stop the run before any file is created, so this message carries no list of
    // files.
    const QString problem = Check(m_options);
    if (!problem.isEmpty())
        throw TDataExportError(problem);
    // Only the database's own tables and views, as it spells them.
    const QList<TExportObject> known =
        TObjectList::Available(objects, TObjectList::DatabaseObjects(m_connection));
    TDataExportResult result;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        // A copy outside the try block, because the handlers below name the object in their
        // messages.
        TExportObject object = objects.at(i);
        // The title must match exactly, the table name in any letter case. The entry returned is
        // the database's, so the query and the file name use its spelling. An empty table name
        // means there was no match.
        const TExportObject checked = [&] {
            for (const TExportObject& k : known)
                if (k.title == object.title && k.table.compare(object.table, Qt::CaseInsensitive) == 0)
                    return k;
            return TExportObject{};
        }();
        try {
            if (checked.table.isEmpty())
                throw TDataExportError(
                    QStringLiteral("В базе данных нет таблицы «%1» (%2).").arg(object.title, object.table));
            object = checked;
            const QString path = FilePath(m_options.folder, object.table, m_options.format);
            QSaveFile file(path);
            if (!file.open(QIODevice::WriteOnly))
                throw TDataExportError(QStringLiteral("Не удалось создать файл «%1»: %2.\n"
                                                      "Проверьте права на папку или выберите другую.")
                                           .arg(QDir::toNativeSeparators(path), file.errorString()));
            bool whole = false;
            try {
                Write(object, file, &whole);
            } catch (...) {
                // Gives up the temporary file. A file already standing under the final name keeps
                // its contents.
                file.cancelWriting();
                throw;
            }
            if (!file.commit())
                throw TDataExportError(QStringLiteral("Не удалось сохранить файл «%1»: %2.\n"
                                                      "Проверьте место на диске и права на папку.")
                                           .arg(QDir::toNativeSeparators(path), file.errorString()));
            // Reached only after a successful commit, so the result lists complete files only.
            result.files << path;
            if (whole)
                result.notes << QStringLiteral(
                                    "«%1» (%2): в таблице нет даты операции, она выгружена целиком.")
                                    .arg(object.title, object.table);
        } catch (const Cancelled&) {
            result.cancelled = true;
            // Includes the object that was interrupted: a cancel during the second of three leaves
            // one file written and two titles here.
            for (const TExportObject& left : objects.mid(i))
                result.notWritten << left.title;
            return result;
        } catch (const TDataExportError& error) {
            // An exception thrown from a handler is not caught by the handlers beside it, so the
            // summary is added once.
            throw TDataExportError(error.userMessage() + QStringLiteral("\n\n") +
                                   Summary(result.files, objects.mid(i)));
        } catch (const DbError& error) {
            throw TDataExportError(QStringLiteral("Не удалось прочитать «%1» (%2): %3\n\n%4")
                                       .arg(object.title, object.table, error.userMessage(),
                                            Summary(result.files, objects.mid(i))));
        }
    }
    return result;
}
