/*
 * Computes a typed expression by recursive descent, straight from the text and without building a
 * tree. EvaluateArithmetic turns away blank text and runs a Parser, in which sum calls product,
 * product calls unary and unary calls primary, so the tighter an operator binds, the deeper it is
 * read; a bracket goes back to sum. They all move the one position m_pos forward, and an empty
 * optional from a deeper level ends the whole evaluation.
 */
#include "core/support/ArithmeticExpression.h"

#include <cmath>

namespace {

class Parser {
public:
    explicit Parser(const QString& text) : m_text(text) {}

    std::optional<double> parse() {
        auto v = sum();
        skipBlanks();
        // Text left over means the expression is malformed: "1,2,3" reads 1.2 and stops at the
        // second comma. The finiteness check catches results too large for a double.
        if (!v || m_pos != m_text.size() || !std::isfinite(*v))
            return std::nullopt;
        return v;
    }

private:
    void skipBlanks() {
        while (m_pos < m_text.size() && m_text.at(m_pos).isSpace())
            ++m_pos;
    }
    bool take(QChar c) {
        skipBlanks();
        if (m_pos < m_text.size() && m_text.at(m_pos) == c) {
            ++m_pos;
            return true;
        }
        return false;
    }
    bool takeAny(std::initializer_list<QChar> chars) {
        for (QChar c : chars)
            if (take(c))
                return true;
        return false;
    }

    // The loop folds from the left, so "10 - 2 - 3" is (10 - 2) - 3 = 5.
    std::optional<double> sum() {
        auto left = product();
        while (left) {
            if (take('+')) {
                auto right = product();
                if (!right)
                    return std::nullopt;
                *left += *right;
            } else if (takeAny({QChar('-'), QChar(0x2212)})) {
                auto right = product();
                if (!right)
                    return std::nullopt;
                *left -= *right;
            } else {
                break;
            }
        }
        return left;
    }

    std::optional<double> product() {
        auto left = unary();
        while (left) {
            if (takeAny({QChar('*'), QChar(0x00D7)})) {
                auto right = unary();
                if (!right)
                    return std::nullopt;
                *left *= *right;
            } else if (takeAny({QChar('/'), QChar(0x00F7), QChar(':')})) {
                auto right = unary();
                if (!right || *right == 0.0)
                    return std::nullopt;
                *left /= *right;
            } else {
                break;
            }
        }
        return left;
    }

    // Calls itself, so signs may pile up: "--3" is 3. "2 * -3" works because product reads its
    // operands here.
    std::optional<double> unary() {
        if (takeAny({QChar('-'), QChar(0x2212)})) {
            auto v = unary();
            if (v)
                *v = -*v;
            return v;
        }
        if (take('+'))
            return unary();
        return primary();
    }

    std::optional<double> primary() {
        if (take('(')) {
            auto v = sum();
            if (!v || !take(')'))
                return std::nullopt;
            return v;
        }
        skipBlanks();
        qsizetype start = m_pos;
        QString digits;
        bool separator = false;
        while (m_pos < m_text.size()) {
            QChar c = m_text.at(m_pos);
            if (c.isDigit() && c.unicode() <= '9') {
                digits += c;
            } else if ((c == '.' || c == ',') && !separator) {
                separator = true;
                digits += '.';
            } else if (c == ' ' || c == QChar(0x00A0)) {
                // grouping blanks inside a number: "1 234,5"
                if (m_pos + 1 >= m_text.size() || !m_text.at(m_pos + 1).isDigit())
                    break;
            } else {
                break;
            }
            ++m_pos;
        }
        if (m_pos == start || digits == QLatin1String("."))
            return std::nullopt;
        bool ok = false;
        double v = digits.toDouble(&ok);
        return ok ? std::optional<double>(v) : std::nullopt;
    }

    // A reference: the text must outlive the parser, as it does in EvaluateArithmetic.
    const QString& m_text;
    qsizetype m_pos = 0;
};

}  // namespace

std::optional<double> EvaluateArithmetic(const QString& expression) {
    if (expression.trimmed().isEmpty())
        return std::nullopt;
    return Parser(expression).parse();
}
