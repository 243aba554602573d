/*
 * Builds a dialog of three stacked parts, a client area that takes the spare height, a line and a
 * button strip, and wires the two buttons to accept and reject of QDialog. Both end in done(),
 * which stores the window placement that setVisible() restored before the first showing. The flag
 * m_placed links the two: a dialog that was never shown stores nothing.
 */
#include "gui/templates/TtplOkCancelForm.h"

#include "core/app/TRegistryKey.h"
#include "core/app/TVariables.h"
#include "gui/support/TWindowPlacement.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

TtplOkCancelForm::TtplOkCancelForm(QWidget* parent) : QDialog(parent) {
    // CustomizeWindowHint switches off the default frame buttons, so the title bar gets only what
    // is listed here: no minimize, maximize or help button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    if (Variables)
        m_placementKey = &Variables->UserKey();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_client = new QWidget(this);
    m_client->setObjectName(QStringLiteral("pClient"));
    layout->addWidget(m_client, 1);

    m_bevel = new QFrame(this);
    m_bevel->setObjectName(QStringLiteral("Bevel1"));
    m_bevel->setFrameShape(QFrame::HLine);
    m_bevel->setFrameShadow(QFrame::Sunken);
    layout->addWidget(m_bevel);

    m_buttonStrip = new QWidget(this);
    m_buttonStrip->setObjectName(QStringLiteral("pBtn"));
    m_buttonStrip->setFixedHeight(40);
    auto* strip = new QHBoxLayout(m_buttonStrip);
    strip->setContentsMargins(8, 6, 8, 6);
    strip->addStretch(1);
    m_btnOk = new QPushButton(QStringLiteral("ОК"), m_buttonStrip);
    m_btnOk->setObjectName(QStringLiteral("btnOk"));
    m_btnOk->setDefault(true);
    m_btnOk->setMinimumWidth(88);
    m_btnCancel = new QPushButton(QStringLiteral("Отмена"), m_buttonStrip);
    m_btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // Focus on Cancel must not make it the default button, which stays OK.
    m_btnCancel->setAutoDefault(false);
    m_btnCancel->setMinimumWidth(88);
    strip->addWidget(m_btnOk);
    strip->addWidget(m_btnCancel);
    layout->addWidget(m_buttonStrip);

    connect(m_btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TtplOkCancelForm::FixSize(const QSize& minimum) {
    adjustSize();
    // The larger value wins in each direction: a hint of 300x180 with a minimum of 400x150 gives
    // 400x180. The default QSize() is -1x-1 and changes nothing.
    setFixedSize(sizeHint().expandedTo(minimum));
}

void TtplOkCancelForm::setVisible(bool visible) {
    if (visible && !m_placed) {
        m_placed = true;
        TWindowPlacement::PlaceBeforeFirstShowing(*this, m_placementKey);
    }
    QDialog::setVisible(visible);
}

void TtplOkCancelForm::done(int result) {
    if (m_placementKey && m_placed)
        TWindowPlacement::Save(*this, *m_placementKey);
    QDialog::done(result);
}
