/*
 * Keeps editors and the fields of a row buffer in step, in both directions. An edit goes from the
 * editor's signal through store() into the buffer; the buffer's valueChanged and stateChanged
 * signals come back through show() and refresh(), which refill the editors. m_showing is set
 * during that refill, so signals the editors send meanwhile do not write to the buffer. Each bind
 * method supplies the edit signal, a function that shows the value and one that switches
 * read-only.
 */
#include "gui/widgets/TFieldBinder.h"

#include "core/data/TAmountLimits.h"
#include "core/data/TRowBuffer.h"
#include "core/db/DbError.h"
#include "core/support/TMessageSink.h"
#include "gui/support/TErrorHandler.h"
#include "gui/widgets/TDateEdit.h"
#include "gui/widgets/TLookupCombo.h"
#include "gui/widgets/TMoneyEdit.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <cmath>

namespace {
// An emptied editor stores null, not an empty string; a text of spaces is kept as typed.
QVariant TextOrNull(const QString& text) {
    return text.isEmpty() ? QVariant() : QVariant(text);
}
}  // namespace

TFieldBinder::TFieldBinder(TRowBuffer& buffer, QObject* parent) : QObject(parent), m_buffer(buffer) {
    m_onError = [](const QString& message) { ShowErrorMessage(message); };
    connect(&m_buffer, &TRowBuffer::valueChanged, this, &TFieldBinder::show);
    connect(&m_buffer, &TRowBuffer::stateChanged, this, &TFieldBinder::refresh);
}

void TFieldBinder::add(QWidget* editor, const QString& field, std::function<void()> showValue,
                       std::function<void(bool)> readOnly) {
    // A binding added after setReadOnly() takes over the current mode. While the buffer is
    // inactive nothing is shown; refresh() fills the editor at the next state change.
    m_bindings.push_back({editor, field, std::move(showValue), std::move(readOnly)});
    m_bindings.back().setReadOnly(m_readOnly);
    if (m_buffer.state() != TRowBuffer::State::Inactive)
        m_bindings.back().show();
}

// A DbError means the value was refused: the user is told, then the editor goes back to what the
// buffer holds, so that the two do not differ. Other exceptions pass on.
void TFieldBinder::store(const QString& field, const QVariant& value) {
    if (m_showing)
        return;
    try {
        m_buffer.setValue(field, value);
    } catch (const DbError& e) {
        m_onError(e.userMessage());
        show(field);
    }
}

// Field names are compared without regard to case. One field may have several editors, and an edit
// in one of them refills the others too.
void TFieldBinder::show(const QString& field) {
    m_showing = true;
    for (Binding& b : m_bindings)
        if (b.editor && b.field.compare(field, Qt::CaseInsensitive) == 0)
            b.show();
    m_showing = false;
}

void TFieldBinder::refresh() {
    m_showing = true;
    for (Binding& b : m_bindings)
        if (b.editor)
            b.show();
    m_showing = false;
}

// The first binding of the editor counts. An editor that is not bound, or a null one, gives an
// empty name, which callers have to test for.
QString TFieldBinder::fieldOf(const QWidget* editor) const {
    for (const Binding& b : m_bindings)
        if (b.editor && b.editor == editor)
            return b.field;
    return QString();
}

void TFieldBinder::setReadOnly(bool readOnly) {
    m_readOnly = readOnly;
    for (Binding& b : m_bindings)
        if (b.editor)
            b.setReadOnly(readOnly);
}

void TFieldBinder::bindText(QLineEdit* editor, const QString& field) {
    connect(editor, &QLineEdit::textEdited, this,
            [this, field](const QString& text) { store(field, TextOrNull(text)); });
    add(
        editor, field, [this, editor, field] { editor->setText(m_buffer.value(field).toString()); },
        [editor](bool ro) { editor->setReadOnly(ro); });
}

void TFieldBinder::bindMemo(QPlainTextEdit* editor, const QString& field) {
    connect(editor, &QPlainTextEdit::textChanged, this,
            [this, editor, field] { store(field, TextOrNull(editor->toPlainText())); });
    add(
        editor, field,
        [this, editor, field] {
            QString text = m_buffer.value(field).toString();
            // textChanged fires for code as well as for typing. After each key the stored text
            // comes back here equal to the editor's; setting it again would move the cursor and
            // drop the undo history.
            if (editor->toPlainText() != text)
                editor->setPlainText(text);
        },
        [editor](bool ro) { editor->setReadOnly(ro); });
}

void TFieldBinder::bindDate(TDateEdit* editor, const QString& field) {
    connect(editor, &TDateEdit::dateEdited, this,
            [this, field](QDate date) { store(field, date.isValid() ? QVariant(date) : QVariant()); });
    add(
        editor, field, [this, editor, field] { editor->setNullableDate(m_buffer.value(field).toDate()); },
        [editor](bool ro) {
            editor->setReadOnly(ro);
            editor->setCalendarPopup(!ro);
        });
}

void TFieldBinder::bindMoney(TMoneyEdit* editor, const QString& field) {
    // store() catches a DbError itself, so the overload below does not report it a second time.
    bindMoney(editor, field, [this, field](std::optional<Money> value) {
        store(field, value ? QVariant::fromValue(*value) : QVariant());
    });
}

void TFieldBinder::bindMoney(TMoneyEdit* editor, const QString& field,
                             std::function<void(std::optional<Money>)> onEdit) {
    connect(editor, &TMoneyEdit::valueEdited, this, [this, field, onEdit](std::optional<Money> value) {
        // onEdit need not go through store(), so a refill has to be recognised here too.
        if (m_showing)
            return;
        try {
            onEdit(value);
        } catch (const DbError& e) {
            m_onError(e.userMessage());
        }
        show(field);  // also when the change was refused: the field as it stands
    });
    // Said once the focus has settled, so that the message does not fight the editor.
    connect(
        editor, &TMoneyEdit::textRefused, this,
        [this, field](Money::ParseError error) {
            // The message names the field by its label, or by the field name when the label is
            // empty or the buffer lacks the field.
            const QString label = m_buffer.hasField(field) ? m_buffer.field(field).displayLabel : QString();
            ShowMessageBox(TAmountLimits::ParseMessage(error, label.isEmpty() ? field : label),
                           QStringLiteral("Ошибка"), QMessageBox::Warning);
        },
        Qt::QueuedConnection);
    add(
        editor, field,
        [this, editor, field] {
            // Null shows as an empty amount, which is not the same as 0. A value not held as Money
            // is converted from double, and one that Money cannot hold leaves the editor empty as
            // well.
            const QVariant v = m_buffer.value(field);
            if (!v.isValid() || v.isNull())
                editor->setValue(std::nullopt);
            else if (v.metaType() == QMetaType::fromType<Money>())
                editor->setValue(v.value<Money>());
            else
                editor->setValue(Money::tryFromDouble(v.toDouble()));
        },
        [editor](bool ro) { editor->setReadOnly(ro); });
}

void TFieldBinder::bindLookup(TLookupCombo* editor, const QString& field) {
    connect(editor, &TLookupCombo::keyEdited, this,
            [this, field](const QVariant& key) { store(field, key); });
    add(
        editor, field, [this, editor, field] { editor->setCurrentKey(m_buffer.value(field)); },
        [editor](bool ro) { editor->setEnabled(!ro); });
}

// clicked comes from the user's clicks and not from setChecked(), so showing a value stores
// nothing. QCheckBox has no read-only mode and is disabled instead. A null field shows as
// unchecked.
void TFieldBinder::bindCheck(QCheckBox* editor, const QString& field) {
    connect(editor, &QCheckBox::clicked, this, [this, field](bool checked) { store(field, checked); });
    add(
        editor, field, [this, editor, field] { editor->setChecked(m_buffer.value(field).toBool()); },
        [editor](bool ro) { editor->setEnabled(!ro); });
}

void TFieldBinder::bindNumber(QDoubleSpinBox* editor, const QString& field) {
    connect(editor, &QDoubleSpinBox::valueChanged, this, [this, editor, field](double value) {
        // The minimum stands for null when the spin box has a special text. With minimum 0 and
        // such a text, 0 is stored as null; without the text it is stored as 0.
        const bool empty = !editor->specialValueText().isEmpty() && value == editor->minimum();
        store(field, empty ? QVariant() : QVariant(value));
    });
    add(
        editor, field,
        [this, editor, field] {
            const QVariant v = m_buffer.value(field);
            const double shown = v.isValid() ? v.toDouble() : editor->minimum();
            // The value the user is typing comes back from the buffer: showing it again would
            // rewrite the text under the cursor.
            const double step = std::pow(10.0, -editor->decimals()) / 2;
            // The step is half a unit of the last decimal, 0.005 for two decimals: a shown 12.34
            // is left alone for 12.341 and rewritten for 12.35. A blank text with a value in the
            // field, or the reverse, also counts as different, even where the numbers are equal,
            // as at the minimum.
            if (std::fabs(editor->value() - shown) >= step ||
                editor->text().trimmed().isEmpty() != !v.isValid())
                editor->setValue(shown);
        },
        [editor](bool ro) { editor->setReadOnly(ro); });
}
