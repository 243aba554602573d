#pragma once

#include <QDialog>

class QAbstractButton;

#include <memory>
#include <optional>

namespace Ui {
class TfrmCalculator;
}

// A simple calculator: the user types a number or an expression, or uses the keypad;
// OK hands back the result.
class TfrmCalculator : public QDialog {
    Q_OBJECT
public:
    explicit TfrmCalculator(double initial, QWidget* parent = nullptr);
    ~TfrmCalculator() override;

    std::optional<double> result() const;

    // Shows the calculator with the editor's current value; the result when the user
    // confirmed with OK.
    static std::optional<double> Calculate(QWidget* parent, double initial);

    // Gives a button beside a number box the look every such button of the program has:
    // the calculator icon and the tooltip "Калькулятор".
    static void SetUpButton(QAbstractButton* button);

    void accept() override;

private:
    void append(const QString& text);
    void evaluate();
    void showPreview();

    std::unique_ptr<Ui::TfrmCalculator> m_ui;
};
