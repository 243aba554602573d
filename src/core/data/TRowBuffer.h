#pragma once

#include "core/db/DbTypes.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <vector>

class DbConnection;

// One row of one table, edited in memory and stored in one statement: the buffer behind
// every edit dialog. The fields are the table's columns in their order, typed from their
// declared types; each carries a display label and a required mark for validation.
//
// States: Inactive (nothing loaded, or a missing row), Browse (a stored row), Edit (a
// stored row being changed), Insert (a new row not yet stored). Changing a field of a
// browsed row enters Edit; Post stores and returns to Browse; Cancel drops the changes.
class TRowBuffer : public QObject {
    Q_OBJECT
public:
    enum class State { Inactive, Browse, Edit, Insert };

    struct Field {
        QString name;
        DbTypes::ColumnKind kind = DbTypes::ColumnKind::Unknown;
        QString displayLabel;
        bool required = false;
        QVariant value;     // invalid QVariant = null
        QVariant original;  // value as stored, for Cancel and the change list
    };

    TRowBuffer(DbConnection& connection, const QString& tableName,
               const QString& keyFieldName = QStringLiteral("ID"), QObject* parent = nullptr);

    const QString& tableName() const { return m_tableName; }
    const QString& keyFieldName() const { return m_keyFieldName; }
    State state() const { return m_state; }
    bool isEditing() const { return m_state == State::Edit || m_state == State::Insert; }
    // True after a field changed since the row was loaded, stored or cancelled.
    bool isModified() const { return m_modified; }
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool isReadOnly() const { return m_readOnly; }

    // Loads the row with this key; false (state Inactive) when there is none.
    bool open(qint64 key);
    // Starts a new row: every field null, state Insert.
    void insert();
    // Puts a browsed row into Edit before anything changed (an editor is about to open on
    // it). Throws DbError on a read-only buffer.
    void edit();
    // Copies every field except the key from the stored row with that key into the
    // current row; false when there is no such row.
    bool copyFrom(qint64 sourceKey);
    // Stores the row: INSERT for a new row (the key becomes the database's new ID),
    // UPDATE of the changed fields for an edited one. Nothing to do while browsing.
    void post();
    void cancel();
    void close();

    const std::vector<Field>& fields() const { return m_fields; }
    bool hasField(const QString& name) const { return indexOf(name) >= 0; }
    Field& field(const QString& name);
    const Field& field(const QString& name) const;
    QVariant value(const QString& name) const { return field(name).value; }
    bool isNull(const QString& name) const;
    // Sets a field; a browsed row enters Edit. Throws DbError on a read-only buffer.
    void setValue(const QString& name, const QVariant& value);
    QVariant key() const;  // null until a new row is stored

    TRowBuffer& setLabel(const QString& name, const QString& displayLabel, bool required = false);
    // The display label of the first required field that is null, blank text, or an
    // integer holding -1 (the "none" of preset keys); nothing when every required field
    // is set.
    std::optional<QString> firstMissingRequired() const;
    // Whether this field is required and missing in the sense above.
    bool isMissingRequired(const QString& name) const;

    // The whole buffer as it is (values, state, modified flag), to go back to after a store
    // that failed half-way and was rolled back.
    struct Snapshot {
        std::vector<Field> fields;
        State state = State::Inactive;
        bool modified = false;
    };
    Snapshot snapshot() const { return {m_fields, m_state, m_modified}; }
    void restore(const Snapshot& snapshot);

signals:
    void stateChanged(TRowBuffer::State state);
    void valueChanged(const QString& fieldName);
    void afterPost();
    void afterCancel();

private:
    int indexOf(const QString& name) const;
    void loadColumns();
    void setState(State state);
    void readRow(qint64 key, bool intoOriginals);

    DbConnection& m_connection;
    QString m_tableName;
    QString m_keyFieldName;
    std::vector<Field> m_fields;
    State m_state = State::Inactive;
    bool m_modified = false;
    bool m_readOnly = false;
};
