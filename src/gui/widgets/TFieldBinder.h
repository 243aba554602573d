#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include "core/support/Money.h"

#include <functional>
#include <optional>
#include <vector>

class QCheckBox;
class QDoubleSpinBox;
class QLineEdit;
class QPlainTextEdit;
class QWidget;
class TDateEdit;
class TLookupCombo;
class TMoneyEdit;
class TRowBuffer;

// Binds editors to the fields of a row buffer: what the user types goes into the buffer
// (a browsed row enters editing with the first change), and whatever changes the buffer
// (loading, cancelling, a rule of the dialog) shows in the editors. Written once, used by
// every edit dialog.
class TFieldBinder : public QObject {
    Q_OBJECT
public:
    explicit TFieldBinder(TRowBuffer& buffer, QObject* parent = nullptr);

    void bindText(QLineEdit* editor, const QString& field);
    void bindMemo(QPlainTextEdit* editor, const QString& field);
    void bindDate(TDateEdit* editor, const QString& field);
    void bindMoney(TMoneyEdit* editor, const QString& field);
    // An amount whose changes go through the dialog's rules: what the user typed is handed
    // to onEdit (which sets the field and whatever follows from it); the editor shows the
    // field. A floating-point field shows rounded to four decimals, its stored value stays.
    void bindMoney(TMoneyEdit* editor, const QString& field,
                   std::function<void(std::optional<Money>)> onEdit);
    void bindLookup(TLookupCombo* editor, const QString& field);
    void bindCheck(QCheckBox* editor, const QString& field);
    // A number (integer or floating point, by the field's column); null shows as the box's
    // minimum, which the box may show as its special-value text.
    void bindNumber(QDoubleSpinBox* editor, const QString& field);

    // Every bound editor shows its field without accepting input.
    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return m_readOnly; }
    // Shows every field again.
    void refresh();
    // The field a bound editor shows; empty for an editor that is not bound.
    QString fieldOf(const QWidget* editor) const;
    // Where a refused change goes (by default an error message to the user).
    void setErrorHandler(std::function<void(const QString& message)> handler) {
        m_onError = std::move(handler);
    }

private:
    struct Binding {
        QPointer<QWidget> editor;
        QString field;
        std::function<void()> show;
        std::function<void(bool)> setReadOnly;
    };
    void add(QWidget* editor, const QString& field, std::function<void()> show,
             std::function<void(bool)> readOnly);
    void store(const QString& field, const QVariant& value);
    void show(const QString& field);

    TRowBuffer& m_buffer;
    std::vector<Binding> m_bindings;
    bool m_readOnly = false;
    bool m_showing = false;
    std::function<void(const QString&)> m_onError;
};
