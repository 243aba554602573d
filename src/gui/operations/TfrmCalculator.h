#pragma once

#include <QDialog>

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

    void accept() override;

private:
    void append(const QString& text);
    void evaluate();
    void showPreview();

    std::unique_ptr<Ui::TfrmCalculator> m_ui;
};
