/*
 * Lets a spin box read numbers with either decimal separator, whatever the locale. Checking,
 * reading and fixing the text all go the same way: Body strips the prefix and suffix, Normalized
 * brings the rest to a plain form with a point, and ParseNumber converts it with the C locale.
 */
#include "gui/widgets/TNumberEdit.h"

#include <QLocale>

#include <cmath>

TNumberEdit::TNumberEdit(QWidget* parent) : QDoubleSpinBox(parent) {}

namespace {
// The text without blanks, the decimal separator as a point; empty when no number.
QString Normalized(const QString& input) {
    QString text = input.trimmed();
    for (QChar blank : {QChar(' '), QChar(0x00A0), QChar(0x202F), QChar('\'')})
        text.remove(blank);
    // The typographic minus becomes the ASCII one, which the character check in ParseNumber lets
    // through.
    if (text.startsWith(QChar(0x2212)))
        text[0] = QChar('-');
    const int lastDot = text.lastIndexOf('.');
    const int lastComma = text.lastIndexOf(',');
    const int sep = std::max(lastDot, lastComma);
    if (sep >= 0) {
        const QChar sepChar = text.at(sep);
        const QChar other = sepChar == '.' ? QChar(',') : QChar('.');
        // One separator repeated with no other present can only group digits. A single one counts
        // as the decimal separator, so "1.234" is a little over one, not a thousand.
        if (!text.contains(other) && text.count(sepChar) > 1) {
            text.remove(sepChar);  // only grouping: "1.234.567"
        } else {
            // The rightmost separator is the decimal one and the other kind before it is grouping:
            // "1,234.5" has its point at 5, "1,234" loses the comma and the result is "1234.5".
            QString whole = text.left(sep);
            whole.remove(other);
            text = whole + QLatin1Char('.') + text.mid(sep + 1);
        }
    }
    return text;
}

QString Body(const QDoubleSpinBox* box, QString input) {
    if (!box->prefix().isEmpty() && input.startsWith(box->prefix()))
        input.remove(0, box->prefix().size());
    if (!box->suffix().isEmpty() && input.endsWith(box->suffix()))
        input.chop(box->suffix().size());
    return input;
}
}  // namespace

std::optional<double> TNumberEdit::ParseNumber(const QString& text) {
    const QString plain = Normalized(text);
    if (plain.isEmpty())
        return std::nullopt;
    // Keeps out forms the C locale conversion would accept, such as "1e5", "inf" and "nan".
    for (QChar c : plain)
        if (!c.isDigit() && c != '.' && c != '-' && c != '+')
            return std::nullopt;
    bool ok = false;
    const double value = QLocale::c().toDouble(plain, &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QValidator::State TNumberEdit::validate(QString& input, int& /*pos*/) const {
    if (!specialValueText().isEmpty() && input == specialValueText())
        return QValidator::Acceptable;
    const QString body = Body(this, input).trimmed();
    // With a special-value text an emptied box is a valid entry, and valueFromText reads it as the
    // minimum.
    if (body.isEmpty())
        return specialValueText().isEmpty() ? QValidator::Intermediate : QValidator::Acceptable;
    // Digits, both separators, blanks and a leading sign while typing.
    for (int i = 0; i < body.size(); ++i) {
        const QChar c = body.at(i);
        const bool sign = i == 0 && (c == '-' || c == '+' || c == QChar(0x2212));
        if (!c.isDigit() && !sign && c != '.' && c != ',' && c != ' ' && c != QChar(0x00A0) &&
            c != QChar(0x202F) && c != '\'')
            return QValidator::Invalid;
    }
    const std::optional<double> value = ParseNumber(body);
    if (!value)
        return QValidator::Intermediate;  // "-" or "," on the way to a number
    // A number below the minimum may still grow into range: with a minimum of 10, "1" can become
    // "15". A negative one above the maximum can too, as "-5" becomes "-50" when the maximum is
    // -10. A non-negative one above the maximum only gets larger with more digits, so that
    // keystroke is refused.
    if (*value < minimum() || *value > maximum())
        return *value > maximum() && *value >= 0 ? QValidator::Invalid : QValidator::Intermediate;
    return QValidator::Acceptable;
}

double TNumberEdit::valueFromText(const QString& text) const {
    if (!specialValueText().isEmpty() && text == specialValueText())
        return minimum();
    const std::optional<double> value = ParseNumber(Body(this, text));
    if (!value)
        return minimum();
    // Rounds to the decimals of the box: with two, 92.456 becomes 9245.6, then 9246, then 92.46.
    const double factor = std::pow(10.0, decimals());
    return std::round(*value * factor) / factor;
}

void TNumberEdit::fixup(QString& input) const {
    const std::optional<double> value = ParseNumber(Body(this, input));
    // Text that is no number or lies out of range is left as it was.
    if (value && *value >= minimum() && *value <= maximum())
        input = textFromValue(std::round(*value * std::pow(10.0, decimals())) / std::pow(10.0, decimals()));
}
