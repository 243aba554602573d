/*
 * Runs a modal calculator around one expression field. Keypad buttons and typing both edit that
 * field, and its textChanged signal refreshes the preview label, so the text is the only state.
 * result() evaluates the text anew whenever it is asked, for the equals key, for OK and for the
 * value Calculate() returns.
 */
#include "gui/widgets/TfrmCalculator.h"

#include "core/support/ArithmeticExpression.h"
#include "core/support/Money.h"
#include "ui_TfrmCalculator.h"

#include <QApplication>
#include <QIcon>
#include <QLocale>
#include <QToolButton>

namespace {
// Fixed notation keeps exponents out of the display. Trailing zeros go first and stop at the
// point: 2.5 becomes "2.5000000000", then "2.5"; 100 becomes "100.", then "100". The locale's
// decimal point is put in last, because the trimming looks for '.'.
QString NumberText(double value) {
    QString text = QString::number(value, 'f', 10);
    if (text.contains('.')) {
        while (text.endsWith('0'))
            text.chop(1);
        if (text.endsWith('.'))
            text.chop(1);
    }
    return text.replace('.', QLocale().decimalPoint());
}
}  // namespace

TfrmCalculator::TfrmCalculator(double initial, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TfrmCalculator>()) {
    m_ui->setupUi(this);
    setObjectName(QStringLiteral("frmCalculator"));
    m_ui->editExpression->setText(initial == 0.0 ? QString() : NumberText(initial));
    m_ui->editExpression->selectAll();
    m_ui->btnComma->setText(QLocale().decimalPoint());

    const std::pair<QPushButton*, QString> keys[] = {
        {m_ui->btn0, "0"},
        {m_ui->btn1, "1"},
        {m_ui->btn2, "2"},
        {m_ui->btn3, "3"},
        {m_ui->btn4, "4"},
        {m_ui->btn5, "5"},
        {m_ui->btn6, "6"},
        {m_ui->btn7, "7"},
        {m_ui->btn8, "8"},
        {m_ui->btn9, "9"},
        {m_ui->btnPlus, "+"},
        {m_ui->btnMinus, "-"},
        {m_ui->btnMultiply, "*"},
        {m_ui->btnDivide, "/"},
        {m_ui->btnOpen, "("},
        {m_ui->btnClose, ")"},
        {m_ui->btnComma, QLocale().decimalPoint()},
    };
    // The lambda keeps its own copy of the text, since the keys array is gone once the constructor
    // returns.
    for (const auto& [button, text] : keys)
        connect(button, &QPushButton::clicked, this, [this, t = text] { append(t); });
    connect(m_ui->btnClear, &QPushButton::clicked, m_ui->editExpression, &QLineEdit::clear);
    connect(m_ui->btnBack, &QPushButton::clicked, this, [this] {
        // Dropping the selection first makes the key delete one character at the end; with the
        // starting value still selected, backspace would delete all of it.
        m_ui->editExpression->end(false);
        m_ui->editExpression->backspace();
    });
    connect(m_ui->btnEquals, &QPushButton::clicked, this, &TfrmCalculator::evaluate);
    connect(m_ui->editExpression, &QLineEdit::textChanged, this, &TfrmCalculator::showPreview);
    connect(m_ui->btnOk, &QPushButton::clicked, this, &TfrmCalculator::accept);
    connect(m_ui->btnCancel, &QPushButton::clicked, this, &TfrmCalculator::reject);
    // The starting text was set before textChanged was connected, so the first preview has to be
    // asked for here.
    showPreview();
    adjustSize();
    setFixedSize(sizeHint());
}

TfrmCalculator::~TfrmCalculator() = default;

std::optional<double> TfrmCalculator::result() const {
    // A value no amount can hold is no result.
    const std::optional<double> value = EvaluateArithmetic(m_ui->editExpression->text());
    if (!value || !Money::tryFromDouble(*value))
        return std::nullopt;
    return value;
}

void TfrmCalculator::append(const QString& text) {
    // A digit replaces the selected starting value; an operator continues it.
    if (!text.at(0).isDigit() && text != QLocale().decimalPoint())
        m_ui->editExpression->end(false);
    m_ui->editExpression->insert(text);
    m_ui->editExpression->setFocus();
}

// The value replaces the expression, cut to ten decimals by NumberText, so 1/3 goes on as
// 0.3333333333.
void TfrmCalculator::evaluate() {
    if (auto value = result())
        m_ui->editExpression->setText(NumberText(*value));
    else
        QApplication::beep();
}

void TfrmCalculator::showPreview() {
    // Evaluation and the conversion to Money are kept apart to tell a number too large for an
    // amount from text that gives no number, which leaves the label blank.
    const std::optional<double> evaluated = EvaluateArithmetic(m_ui->editExpression->text());
    const std::optional<Money> value = evaluated ? Money::tryFromDouble(*evaluated) : std::nullopt;
    m_ui->lbResult->setText(value       ? QStringLiteral("= ") + value->format(QLocale(), 4)
                            : evaluated ? QStringLiteral("= слишком большое число")
                                        : QString());
}

void TfrmCalculator::accept() {
    // An empty display means zero; anything else must be a finished expression.
    if (!m_ui->editExpression->text().trimmed().isEmpty() && !result()) {
        QApplication::beep();
        // Returning before QDialog::accept() keeps the dialog open with the text as it was.
        return;
    }
    QDialog::accept();
}

void TfrmCalculator::SetUpButton(QAbstractButton* button) {
    button->setIcon(QIcon(QStringLiteral(":/icons/calculator.svg")));
    button->setText(QStringLiteral("="));  // shown where the style shows no icons
    button->setToolTip(QStringLiteral("Калькулятор"));
    if (auto* tool = qobject_cast<QToolButton*>(button))
        tool->setToolButtonStyle(Qt::ToolButtonIconOnly);
}

std::optional<double> TfrmCalculator::Calculate(QWidget* parent, double initial) {
    TfrmCalculator dialog(initial, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // accept() lets only a blank display through without a result, so the fallback zero stands for
    // that case.
    return dialog.result().value_or(0.0);
}
