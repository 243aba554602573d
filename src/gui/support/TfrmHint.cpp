/*
 * Shows one tip at a time in a window that fades in and out. ShowTips and HideTips only set the
 * direction and start the timer; FadeStep then moves the opacity until it reaches an end. A change
 * of direction midway goes on from the present opacity. Whatever hides the window, hideEvent
 * resets the fade for the next showing.
 */
#include "gui/support/TfrmHint.h"

#include "core/app/TVariables.h"
#include "core/support/THelpTopics.h"
#include "gui/support/THelp.h"
#include "ui_TfrmHint.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QScreen>
#include <QStyle>

TfrmHint* frmHint = nullptr;

TfrmHint::TfrmHint(TVariables& variables, QList<THint> hints, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      ui(std::make_unique<Ui::TfrmHint>()),
      m_variables(variables),
      m_cursor(std::move(hints)) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("frmHint"));
    setWindowTitle(QStringLiteral("Совет"));
    ui->btnHelp->setIcon(QIcon(QStringLiteral(":/main/help.svg")));
    // Set before toggled is connected below, so loading the setting does not write it back.
    ui->cbShowOnStartup->setChecked(m_variables.ShowHintOnStartup());
    m_fadeTimer.setInterval(kFadeIntervalMs);
    connect(&m_fadeTimer, &QTimer::timeout, this, &TfrmHint::FadeStep);
    connect(ui->btnNext, &QPushButton::clicked, this, &TfrmHint::btnNextClick);
    connect(ui->btnPrev, &QPushButton::clicked, this, &TfrmHint::btnPrevClick);
    connect(ui->btnHelp, &QToolButton::clicked, this, &TfrmHint::btnHelpClick);
    connect(ui->btnClose, &QPushButton::clicked, this, &TfrmHint::HideTips);
    connect(ui->cbShowOnStartup, &QCheckBox::toggled, this,
            [this](bool checked) { m_variables.SetShowHintOnStartup(checked); });
    setFixedSize(420, 200);
    SetOpacity(0);
}

TfrmHint::~TfrmHint() {
    // The global may point to another window; it is cleared only when it would be left dangling.
    if (frmHint == this)
        frmHint = nullptr;
}

std::unique_ptr<TfrmHint> TfrmHint::FromFile(TVariables& variables, const QString& path) {
    return std::make_unique<TfrmHint>(variables, THintFile::Load(path));
}

QString TfrmHint::Text() const {
    return ui->lbHint->text();
}

void TfrmHint::ShowTips(int id) {
    Display(m_cursor.Show(id));
    // A window already on screen keeps its place and only gets the new tip.
    if (!isVisible()) {
        PlaceInCorner();
        show();
    }
    StartFade(Fade::FadingIn);
}

void TfrmHint::HideTips() {
    StartFade(Fade::FadingOut);
}

void TfrmHint::btnNextClick() {
    Display(m_cursor.Next());
}

void TfrmHint::btnPrevClick() {
    Display(m_cursor.Previous());
}

void TfrmHint::btnHelpClick() {
    ShowHelpTopic(m_helpContext, this);
}

// Text and help topic change together, so the help button fits the tip on view. Without a tip it
// opens the getting-started topic.
void TfrmHint::Display(const std::optional<THint>& hint) {
    if (hint) {
        ui->lbHint->setText(hint->text);
        m_helpContext = hint->hcid;
    } else {
        ui->lbHint->setText(THintCursor::NothingToAdvise());
        m_helpContext = HelpTopics::kGettingStarted;
    }
}

void TfrmHint::StartFade(Fade direction) {
    m_fade = direction;
    m_fadeTimer.start();
}

void TfrmHint::FadeStep() {
    switch (m_fade) {
        case Fade::FadingIn:
            SetOpacity(m_opacity + 10);
            // From 0, the 25th step gives 250, the first value above 240, and jumps to 255: about
            // 375 ms in all.
            if (m_opacity > 240) {
                SetOpacity(255);
                m_fade = Fade::Shown;
                m_fadeTimer.stop();
            }
            break;
        case Fade::FadingOut:
            SetOpacity(m_opacity - 10);
            // From 255, the 24th step gives 15, the first value below 20. hide() then leads to
            // hideEvent, which sets the opacity to 0.
            if (m_opacity < 20) {
                m_fade = Fade::Hidden;
                m_fadeTimer.stop();
                hide();
            }
            break;
        case Fade::Shown:
        case Fade::Hidden:
            m_fadeTimer.stop();
            break;
    }
}

void TfrmHint::SetOpacity(int opacity) {
    m_opacity = qBound(0, opacity, 255);
    // The divisor is a double because whole-number division would give 0 for every opacity below
    // 255.
    setWindowOpacity(m_opacity / 255.0);
}

void TfrmHint::PlaceInCorner() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // Before the window manager has framed the window its frame is unknown: a title bar and
    // a thin border are assumed.
    const QRect frame = frameGeometry();
    int frameExtraWidth = frame.width() - width();
    int frameExtraHeight = frame.height() - height();
    if (frameExtraHeight <= 0) {
        frameExtraWidth = 8;
        frameExtraHeight = style()->pixelMetric(QStyle::PM_TitleBarHeight) + 8;
    }
    // Leaves a gap of 8 pixels to the edges. With area.right() at 1919 and the assumed frame, x is
    // 1919 - 420 - 8 - 8 = 1483.
    move(area.right() - width() - frameExtraWidth - 8, area.bottom() - height() - frameExtraHeight - 8);
}

void TfrmHint::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    emit VisibilityChanged(true);
}

void TfrmHint::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Stopping the timer here too keeps a fade cut short by an outside hide() from running on.
    m_fade = Fade::Hidden;
    m_fadeTimer.stop();
    SetOpacity(0);
    emit VisibilityChanged(false);
}

void TfrmHint::closeEvent(QCloseEvent* event) {
    // Closing from the window manager fades out like "Закрыть".
    if (m_fade != Fade::Hidden && isVisible()) {
        // The close is refused so that the window stays up while it fades; FadeStep hides it at
        // the end.
        event->ignore();
        HideTips();
        return;
    }
    QWidget::closeEvent(event);
}
