#pragma once

#include <QDoubleSpinBox>

#include <optional>

// A box for a floating-point number such as a currency's rate. Whatever the locale, a
// point and a comma both serve as the decimal separator, and blanks (and, beside the
// other separator, the grouping separator) may group the digits: "92,5", "92.5",
// "1 234,5" and "1,234.5" all mean what they say.
class TNumberEdit : public QDoubleSpinBox {
    Q_OBJECT
public:
    explicit TNumberEdit(QWidget* parent = nullptr);

    // The number a typed text means; nothing when it is no number.
    static std::optional<double> ParseNumber(const QString& text);

    QValidator::State validate(QString& input, int& pos) const override;
    double valueFromText(const QString& text) const override;
    void fixup(QString& input) const override;
};
