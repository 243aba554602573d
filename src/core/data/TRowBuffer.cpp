/*
 * Reads a single table row into memory, tracks how its fields differ from what is stored, and
 * writes the difference back. The constructor learns the columns from a query that returns no
 * rows, and later reads fill the fields by column position. Changes made through setValue are
 * converted to the column's kind and move a browsed row into Edit. post then builds its SQL from
 * the fields: the non-null ones for a new row, those unlike their originals for an edited one.
 * State changes go through setState, so listeners hear of a transition once.
 */
#include "core/data/TRowBuffer.h"

#include "core/data/TAmountLimits.h"
#include "core/db/DbConnection.h"
#include "core/db/DbError.h"
#include "core/support/Money.h"

#include <QRegularExpression>

namespace {

// Table and key names are pasted into the SQL text, because a bound parameter cannot stand for an
// identifier. A name with a space or a leading digit is refused here, before any statement is
// built from it.
void RequireIdentifier(const QString& name) {
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!re.match(name).hasMatch())
        throw DbError(DbError::Kind::Engine, 0, QStringLiteral("invalid table or column name: %1").arg(name));
}

// An amount the money type cannot hold, or a text that is no amount: refused, naming the
// field, rather than stored as something else.
[[noreturn]] void RefuseAmount(Money::ParseError error, const QString& label) {
    throw DbError(DbError::Kind::Constraint, 0, QStringLiteral("amount refused: %1").arg(label),
                  TAmountLimits::ParseMessage(error, label));
}

// Brings a value typed by a user or a control to the column's own type.
QVariant Normalized(const QVariant& value, DbTypes::ColumnKind kind, const QString& label) {
    // Every kind of null becomes an invalid QVariant, the form of null that setValue and post test
    // for with isValid().
    if (!value.isValid() || value.isNull())
        return QVariant();
    using K = DbTypes::ColumnKind;
    switch (kind) {
        case K::Money: {
            if (value.metaType() == QMetaType::fromType<Money>())
                return value;
            if (value.metaType().id() == QMetaType::QString) {
                // Blank text in an amount field means null, not a zero amount.
                if (value.toString().trimmed().isEmpty())
                    return QVariant();
                Money::ParseError error;
                auto m = Money::parse(value.toString(), error);
                if (!m)
                    RefuseAmount(error, label);
                return QVariant::fromValue(*m);
            }
            if (value.metaType().id() == QMetaType::Double || value.metaType().id() == QMetaType::Float) {
                auto m = Money::tryFromDouble(value.toDouble());
                if (!m)
                    RefuseAmount(Money::ParseError::OutOfRange, label);
                return QVariant::fromValue(*m);
            }
            const qlonglong whole = value.toLongLong();
            // The limits are divided by the scale instead of multiplying the number first, so the
            // product below cannot overflow. A plain integer counts whole currency units: 5
            // becomes 5 * kScale units.
            if (whole > Money::kMaxUnits / Money::kScale || whole < Money::kMinUnits / Money::kScale)
                RefuseAmount(Money::ParseError::OutOfRange, label);
            return QVariant::fromValue(Money::fromUnits(whole * Money::kScale));
        }
        case K::DateTime:
            if (value.metaType().id() == QMetaType::QDate)
                return DbTypes::wallClock(value.toDate());
            if (value.metaType().id() == QMetaType::QString)
                return DbTypes::dateTimeFromSql(value.toString());
            return value.toDateTime();
        case K::Boolean:
            return value.toBool();
        case K::Integer:
            return value.toLongLong();
        case K::Real:
            return value.toDouble();
        case K::Text:
            return value.toString();
        // A column of any other kind keeps the value just as it was given.
        default:
            return value;
    }
}

}  // namespace

TRowBuffer::TRowBuffer(DbConnection& connection, const QString& tableName, const QString& keyFieldName,
                       QObject* parent)
    : QObject(parent), m_connection(connection), m_tableName(tableName), m_keyFieldName(keyFieldName) {
    // Both names are checked before loadColumns puts the first of them into a query.
    RequireIdentifier(m_tableName);
    RequireIdentifier(m_keyFieldName);
    loadColumns();
}

void TRowBuffer::loadColumns() {
    // WHERE 0 matches no row; the prepared statement is wanted only for its column names and
    // kinds, and is never stepped.
    DbStatement q = m_connection.prepare(QStringLiteral("SELECT * FROM %1 WHERE 0").arg(m_tableName));
    m_fields.clear();
    for (int c = 0; c < q.columnCount(); ++c) {
        Field f;
        f.name = q.columnName(c);
        f.kind = q.columnKind(c);
        f.displayLabel = f.name;
        m_fields.push_back(f);
    }
    // The reads, the UPDATE and key() all need this column, so a table without it fails at
    // construction and not at the first store.
    if (indexOf(m_keyFieldName) < 0)
        throw DbError(DbError::Kind::Engine, 0,
                      QStringLiteral("table %1 has no key column %2").arg(m_tableName, m_keyFieldName));
}

int TRowBuffer::indexOf(const QString& name) const {
    // Case is ignored, as SQL does for plain column names, so "id" finds "ID".
    for (size_t i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

// The reference points into m_fields, so it must not be kept across restore(), which replaces the
// whole vector.
TRowBuffer::Field& TRowBuffer::field(const QString& name) {
    int i = indexOf(name);
    if (i < 0)
        throw DbError(DbError::Kind::Engine, 0, QStringLiteral("no field %1 in %2").arg(name, m_tableName));
    return m_fields[size_t(i)];
}

const TRowBuffer::Field& TRowBuffer::field(const QString& name) const {
    // Dropping const is harmless here: the other overload only looks the field up and changes
    // nothing.
    return const_cast<TRowBuffer*>(this)->field(name);
}

bool TRowBuffer::isNull(const QString& name) const {
    const QVariant& v = field(name).value;
    return !v.isValid() || v.isNull();
}

QVariant TRowBuffer::key() const {
    return field(m_keyFieldName).value;
}

TRowBuffer& TRowBuffer::setLabel(const QString& name, const QString& displayLabel, bool required) {
    Field& f = field(name);
    f.displayLabel = displayLabel;
    f.required = required;
    return *this;
}

void TRowBuffer::setState(State state) {
    if (m_state == state)
        return;
    // The new state is set before the signal, so a slot that asks state() gets the same answer as
    // the argument.
    m_state = state;
    emit stateChanged(state);
}

void TRowBuffer::readRow(qint64 key, bool intoOriginals) {
    DbStatement q = m_connection.prepare(
        QStringLiteral("SELECT * FROM %1 WHERE %2 = :RECORDID").arg(m_tableName, m_keyFieldName));
    q.bindInt(QStringLiteral("RECORDID"), key);
    // Unlike open(), a missing row is an error here: post calls this for a row it has just
    // inserted.
    if (!q.next())
        throw DbError(DbError::Kind::Engine, 0,
                      QStringLiteral("row %1 of %2 vanished").arg(key).arg(m_tableName));
    for (int c = 0; c < q.columnCount(); ++c) {
        // Position c matches the field because this query selects * from the same table as
        // loadColumns did.
        Field& f = m_fields[size_t(c)];
        f.value = q.value(c);
        if (intoOriginals)
            f.original = f.value;
    }
    q.reset();
}

bool TRowBuffer::open(qint64 key) {
    // Drops the current row first, unsaved changes included, so a failed search leaves an empty
    // Inactive buffer and not the previous row.
    close();
    DbStatement q = m_connection.prepare(
        QStringLiteral("SELECT * FROM %1 WHERE %2 = :RECORDID").arg(m_tableName, m_keyFieldName));
    q.bindInt(QStringLiteral("RECORDID"), key);
    if (!q.next())
        return false;
    for (int c = 0; c < q.columnCount(); ++c) {
        m_fields[size_t(c)].value = q.value(c);
        // Value and original start out equal, so a post right after loading would find nothing to
        // write.
        m_fields[size_t(c)].original = m_fields[size_t(c)].value;
    }
    q.reset();
    setState(State::Browse);
    return true;
}

// Empties the values but keeps names, kinds, labels and required marks, so the buffer can be
// opened again without setup. Neither valueChanged nor afterCancel is sent.
void TRowBuffer::close() {
    for (Field& f : m_fields) {
        f.value = QVariant();
        f.original = QVariant();
    }
    m_modified = false;
    setState(State::Inactive);
}

void TRowBuffer::insert() {
    // Checked before close(), so a refusal leaves the current row as it was.
    if (m_readOnly)
        throw DbError(DbError::Kind::Engine, 0, QStringLiteral("read-only buffer"),
                      QStringLiteral("Запись открыта только для просмотра."));
    close();
    setState(State::Insert);
}

void TRowBuffer::edit() {
    if (m_readOnly)
        throw DbError(DbError::Kind::Engine, 0, QStringLiteral("read-only buffer"),
                      QStringLiteral("Запись открыта только для просмотра."));
    // Other states are left alone. The modified flag stays false, so a row can be in Edit with
    // isModified() still false.
    if (m_state == State::Browse)
        setState(State::Edit);
}

void TRowBuffer::restore(const Snapshot& snapshot) {
    if (snapshot.fields.size() != m_fields.size())
        return;  // another table's snapshot
    // The old fields are set aside and everything is put back before any signal goes out, so slots
    // see the complete restored buffer. Then valueChanged is sent just for fields whose value or
    // validity differs.
    std::vector<Field> before = std::move(m_fields);
    m_fields = snapshot.fields;
    m_modified = snapshot.modified;
    setState(snapshot.state);
    for (size_t i = 0; i < m_fields.size(); ++i)
        if (!(before[i].value == m_fields[i].value &&
              before[i].value.isValid() == m_fields[i].value.isValid()))
            emit valueChanged(m_fields[i].name);
}

bool TRowBuffer::copyFrom(qint64 sourceKey) {
    DbStatement q = m_connection.prepare(
        QStringLiteral("SELECT * FROM %1 WHERE %2 = :RECORDID").arg(m_tableName, m_keyFieldName));
    q.bindInt(QStringLiteral("RECORDID"), sourceKey);
    if (!q.next())
        return false;
    for (int c = 0; c < q.columnCount(); ++c) {
        const QString& name = m_fields[size_t(c)].name;
        // Going through setValue means the buffer must already be open and writable, and that a
        // browsed row enters Edit. The originals stay, so a later post on an edited row writes
        // only the columns that differ from it.
        if (name.compare(m_keyFieldName, Qt::CaseInsensitive) != 0)
            setValue(name, q.value(c));
    }
    q.reset();
    return true;
}

void TRowBuffer::setValue(const QString& name, const QVariant& value) {
    Field& f = field(name);
    if (m_readOnly || m_state == State::Inactive)
        throw DbError(
            DbError::Kind::Engine, 0,
            QStringLiteral("cannot change %1 of %2: the buffer is %3")
                .arg(name, m_tableName, m_readOnly ? QStringLiteral("read-only") : QStringLiteral("closed")),
            QStringLiteral("Запись открыта только для просмотра."));
    // Conversion comes before the comparison, so the text "5" set on an integer field holding 5
    // counts as no change.
    QVariant normalized = Normalized(value, f.kind, f.displayLabel.isEmpty() ? name : f.displayLabel);
    bool bothNull = (!f.value.isValid() || f.value.isNull()) && !normalized.isValid();
    // An equal value leaves state and modified flag alone and sends no signal, so a control
    // writing back what it shows does not start an edit.
    if (bothNull || (f.value.isValid() && normalized.isValid() && f.value == normalized))
        return;
    f.value = normalized;
    m_modified = true;
    // The value is already in place when stateChanged fires; valueChanged comes last and carries
    // the column's own spelling of the name.
    if (m_state == State::Browse)
        setState(State::Edit);
    emit valueChanged(f.name);
}

void TRowBuffer::post() {
    if (m_state == State::Insert) {
        QStringList columns, parameters;
        for (const Field& f : m_fields) {
            // The key is left out as well, so the database assigns it. With A and B filled in, the
            // text becomes INSERT INTO T (A, B) VALUES (:A, :B).
            if (f.name.compare(m_keyFieldName, Qt::CaseInsensitive) == 0 || !f.value.isValid())
                continue;  // a null field takes the column's default
            columns << f.name;
            parameters << QLatin1Char(':') + f.name;
        }
        // An empty column list is not valid SQL, so a row with nothing filled in needs the DEFAULT
        // VALUES form.
        QString sql = columns.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(m_tableName)
                                        : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                              .arg(m_tableName, columns.join(QStringLiteral(", ")),
                                                   parameters.join(QStringLiteral(", ")));
        DbStatement insert = m_connection.prepare(sql);
        for (const QString& c : columns)
            insert.bind(c, field(c).value);
        insert.exec();
        // Rereading brings in the new key and the column defaults, both as values and as
        // originals. It must follow the INSERT directly, since lastInsertId() speaks of the latest
        // one on the connection.
        readRow(m_connection.lastInsertId(), true);
    } else if (m_state == State::Edit) {
        QStringList assignments;
        for (const Field& f : m_fields)
            if (!(f.value == f.original && f.value.isValid() == f.original.isValid()))
                assignments << QStringLiteral("%1 = :%1").arg(f.name);
        // Fields changed and then set back leave no assignments: no SQL runs, yet the row still
        // returns to Browse and afterPost is sent.
        if (!assignments.isEmpty()) {
            DbStatement update = m_connection.prepare(
                QStringLiteral("UPDATE %1 SET %2 WHERE %3 = :KEY__")
                    .arg(m_tableName, assignments.join(QStringLiteral(", ")), m_keyFieldName));
            // The statement has a parameter for just the fields listed above, so asking it saves
            // repeating the comparison.
            for (const Field& f : m_fields)
                if (update.hasParameter(f.name))
                    update.bind(f.name, f.value);
            // The stored key finds the row even if the key field itself was changed.
            update.bind(QStringLiteral("KEY__"), field(m_keyFieldName).original);
            update.exec();
            // No row matched the key. Throwing before the originals are overwritten keeps the
            // buffer in Edit with the user's changes intact.
            if (m_connection.changes() == 0)
                throw DbError(
                    DbError::Kind::Engine, 0,
                    QStringLiteral("row %1 of %2 no longer exists")
                        .arg(field(m_keyFieldName).original.toString(), m_tableName),
                    QStringLiteral("Запись была удалена другим пользователем; изменения не сохранены."));
        }
        for (Field& f : m_fields)
            f.original = f.value;
    } else {
        return;
    }
    // An exception above skips these lines, so a failed statement leaves the state and modified
    // flag as they were.
    m_modified = false;
    setState(State::Browse);
    emit afterPost();
}

void TRowBuffer::cancel() {
    if (m_state == State::Edit) {
        // The stored values come back from memory without a query, and no valueChanged is sent;
        // afterCancel is the cue to refresh.
        for (Field& f : m_fields)
            f.value = f.original;
        m_modified = false;
        setState(State::Browse);
    } else if (m_state == State::Insert) {
        // A new row has no stored values to return to, so the buffer ends up Inactive.
        close();
    } else {
        return;
    }
    emit afterCancel();
}

bool TRowBuffer::isMissingRequired(const QString& name) const {
    const int i = indexOf(name);
    // A name that is not a column counts as not missing, where field() would throw.
    if (i < 0 || !m_fields[i].required)
        return false;
    const Field& f = m_fields[i];
    bool empty = !f.value.isValid() || f.value.isNull();
    if (!empty && f.kind == DbTypes::ColumnKind::Integer && f.value.toLongLong() == -1)
        empty = true;
    if (!empty && f.value.metaType().id() == QMetaType::QString && f.value.toString().trimmed().isEmpty())
        empty = true;  // a blank text is as good as none
    return empty;
}

std::optional<QString> TRowBuffer::firstMissingRequired() const {
    // Fields are checked in the table's column order, whatever the order of the setLabel calls.
    for (const Field& f : m_fields)
        if (isMissingRequired(f.name))
            return f.displayLabel;
    return std::nullopt;
}
