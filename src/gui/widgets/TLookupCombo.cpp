/*
 * Fills a drop-down from a prepared statement and holds on to the choice by key, not by position.
 * setQuery only stores the connection, text and binder; the list changes when reload runs them, so
 * the connection must still exist then.
 */
#include "gui/widgets/TLookupCombo.h"

#include "core/db/DbConnection.h"

#include <QVariantMap>

namespace {
constexpr int kKeyRole = Qt::UserRole;
constexpr int kRowRole = Qt::UserRole + 1;
}  // namespace

TLookupCombo::TLookupCombo(QWidget* parent) : QComboBox(parent) {
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(12);
    // activated comes from the user's choice and not from setCurrentIndex, so setCurrentKey does
    // not emit keyEdited.
    connect(this, &QComboBox::activated, this, [this](int) {
        if (!m_reloading)
            emit keyEdited(currentKey());
    });
}

void TLookupCombo::setQuery(DbConnection* connection, const QString& sql,
                            std::function<void(DbStatement&)> binder) {
    m_connection = connection;
    m_sql = sql;
    m_binder = std::move(binder);
}

void TLookupCombo::reload() {
    // Read before clear() drops the items together with their keys.
    QVariant keep = currentKey();
    m_reloading = true;
    clear();
    if (m_allowEmpty)
        addItem(QString(), QVariant());
    if (m_connection) {
        DbStatement q = m_connection->prepare(m_sql);
        if (m_binder)
            m_binder(q);
        while (q.next()) {
            QVariantMap row;
            for (int c = 2; c < q.columnCount(); ++c)
                row.insert(q.columnName(c).toUpper(), q.value(c));
            addItem(q.text(1), q.value(0));
            setItemData(count() - 1, row, kRowRole);
        }
    }
    // A key the new rows no longer hold leaves nothing chosen, without a keyEdited.
    setCurrentKey(keep);
    m_reloading = false;
}

QVariant TLookupCombo::currentKey() const {
    return currentIndex() >= 0 ? itemData(currentIndex(), kKeyRole) : QVariant();
}

void TLookupCombo::setCurrentKey(const QVariant& key) {
    int found = -1;
    if (key.isValid() && !key.isNull()) {
        for (int i = 0; i < count(); ++i) {
            QVariant k = itemData(i, kKeyRole);
            // Keys compare as 64-bit integers. The empty entry's invalid key must be skipped, or
            // it would read as 0 and match a real key 0.
            if (k.isValid() && k.toLongLong() == key.toLongLong()) {
                found = i;
                break;
            }
        }
    } else if (m_allowEmpty) {
        // reload adds the empty entry first, hence index 0.
        found = 0;
    }
    setCurrentIndex(found);
}

QVariant TLookupCombo::rowValue(const QString& column) const {
    if (currentIndex() < 0)
        return QVariant();
    return itemData(currentIndex(), kRowRole).toMap().value(column.toUpper());
}
