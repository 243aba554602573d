#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class TfrmSplash;
}
class QProgressBar;

// The window shown while the program loads after the login: borderless, in the middle of
// the screen, above the others, with a bar of 35 steps advanced one at a time.
class TfrmSplash : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSteps = 35;

    explicit TfrmSplash(QWidget* parent = nullptr);
    ~TfrmSplash() override;

    // Advances the bar by one step and repaints.
    void Advance();
    // The line above the bar ("Открытие базы данных...").
    void SetStatus(const QString& text);
    int Position() const;
    QProgressBar* ProgressBar() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<Ui::TfrmSplash> ui;
};
