#pragma once

#include <QComboBox>
#include <QVariant>

#include <functional>

class DbConnection;
class DbStatement;

// A drop-down of the rows of a query: the first column is the key, the second the text
// shown. The list can be re-read (after a reference book changed it) keeping the chosen
// key. An empty choice is offered when the field may stay empty.
class TLookupCombo : public QComboBox {
    Q_OBJECT
public:
    explicit TLookupCombo(QWidget* parent = nullptr);

    // The statement's parameters are bound by the binder before every read.
    void setQuery(DbConnection* connection, const QString& sql,
                  std::function<void(DbStatement&)> binder = nullptr);
    void setAllowEmpty(bool allow) { m_allowEmpty = allow; }
    void reload();

    // Key of the chosen row, or an invalid QVariant for none.
    QVariant currentKey() const;
    // Chooses the row with this key (none when it is not listed).
    void setCurrentKey(const QVariant& key);
    // Extra value of a row (the third and later columns of the query), by column name.
    QVariant rowValue(const QString& column) const;

signals:
    // The user chose another row.
    void keyEdited(const QVariant& key);

private:
    DbConnection* m_connection = nullptr;
    QString m_sql;
    std::function<void(DbStatement&)> m_binder;
    bool m_allowEmpty = false;
    bool m_reloading = false;
};
