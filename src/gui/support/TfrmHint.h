#pragma once

#include "core/support/THints.h"

#include <QTimer>
#include <QWidget>

#include <memory>

namespace Ui {
class TfrmHint;
}
class TVariables;

// The tips window ("Совет"): a small window above the others in the bottom-right corner of
// the screen, with the tip text, "Показывать при запуске" (stored at once), a help button
// that opens the tip's topic, "Предыдущий"/"Следующий" (wrapping round) and "Закрыть". It
// fades in and out in steps of 10 of 255 every 15 ms. Not modal: the main window stays
// usable while it is shown.
class TfrmHint : public QWidget {
    Q_OBJECT
public:
    enum class Fade { Hidden, FadingIn, Shown, FadingOut };
    static constexpr int kFadeIntervalMs = 15;

    TfrmHint(TVariables& variables, QList<THint> hints, QWidget* parent = nullptr);
    ~TfrmHint() override;

    // Reads the tips file beside the program and makes the window; a missing or broken file
    // raises THintsError.
    static std::unique_ptr<TfrmHint> FromFile(TVariables& variables, const QString& path);

    // Shows the window at the tip numbered id (0: the current tip) and starts fading in.
    void ShowTips(int id);
    // Starts fading out; the window closes once transparent.
    void HideTips();

    void btnNextClick();
    void btnPrevClick();
    void btnHelpClick();

    // One step of the fading (the timer's work; tests call it directly).
    void FadeStep();

    QString Text() const;
    int HelpContext() const { return m_helpContext; }
    Fade FadeState() const { return m_fade; }
    int Opacity() const { return m_opacity; }
    const THintCursor& Cursor() const { return m_cursor; }

signals:
    void VisibilityChanged(bool visible);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void Display(const std::optional<THint>& hint);
    void StartFade(Fade direction);
    void PlaceInCorner();
    void SetOpacity(int opacity);

    std::unique_ptr<Ui::TfrmHint> ui;
    TVariables& m_variables;
    THintCursor m_cursor;
    QTimer m_fadeTimer;
    Fade m_fade = Fade::Hidden;
    int m_opacity = 0;
    int m_helpContext = 0;
};

extern TfrmHint* frmHint;
