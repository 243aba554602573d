/*
 * Shows the currencies in a list form and downloads exchange rates on command.
 * aDownloadCurrenciesExecute shows the status line and stays inside Run until the download ends,
 * while the downloader reports its steps to ShowStatus and can be stopped by the cancel button or
 * by closing the book. Meanwhile IsDownloading is the shared condition that holds back the other
 * commands, through rules for some and overridden tests for the rest. Once Run returns, the rows
 * are read again whatever the outcome.
 */
#include "gui/references/TfrmCurrenciesRef.h"

#include "core/data/TdmDataManager.h"
#include "gui/references/TCheckBoxDelegate.h"
#include "gui/references/TfrmCurrencyEdit.h"
#include "gui/support/TActionRules.h"
#include "gui/support/TWaitCursor.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QToolButton>
#include <QTreeView>

#include <stdexcept>

TfrmCurrenciesRef::TfrmCurrenciesRef(const TReferenceArgs& args) : TtplBasicList(args) {
    // Checked before the downloader is built further down, since that dereferences dmDataManager.
    if (!dmDataManager)
        throw std::logic_error("the currencies book needs the data module");
    setObjectName(QStringLiteral("frmCurrenciesRef"));
    setWindowTitle(QStringLiteral("Валюты"));
    SetHelpContext(4000);
    SetListQuery(QStringLiteral("SELECT * FROM CURRENCIES"));
    SetTableName(QStringLiteral("CURRENCIES"));
    SetColumns({{QStringLiteral("TITLE"), QStringLiteral("Название"), 200},
                {QStringLiteral("SHORT_TITLE"), QStringLiteral("Сокращенно"), 90},
                {QStringLiteral("CODE"), QStringLiteral("Код"), 60},
                {QStringLiteral("SCALE"), QStringLiteral("Курс"), 110},
                {QStringLiteral("MAIN"), QStringLiteral("Основная"), 70}});
    SetEditDialog<TfrmCurrencyEdit>();
    // An account or item that refers to a currency bars its deletion; otherwise its CURRENCY_ID
    // would point to a missing row.
    SetUsageTests({{QStringLiteral("ACCOUNTS"), QStringLiteral("CURRENCY_ID")},
                   {QStringLiteral("ITEMS"), QStringLiteral("CURRENCY_ID")}});
    // The form owns the delegate as its Qt parent. The columns are assigned in AfterRowsRead, when
    // they are known.
    m_checks = new TCheckBoxDelegate(this);
    grdDocsList()->View()->setRootIsDecorated(false);
    grdDocsList()->View()->setAlternatingRowColors(false);
    aGroupPanel->setVisible(false);  // this grid is never grouped

    aDownloadCurrencies =
        MakeAction(QStringLiteral("aDownloadCurrencies"), QStringLiteral("Загрузить курсы валют"), QString());
    aDownloadCurrencies->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
    connect(aDownloadCurrencies, &QAction::triggered, this, &TfrmCurrenciesRef::aDownloadCurrenciesExecute);
    SetToolBarItems({aInsert, aInsertCopy, aEdit, nullptr, aRefresh, nullptr, aDownloadCurrencies, nullptr,
                     aSaveAs, aDelete});

    // The status line: hidden except while a download runs.
    pStatus = new QWidget(ClientArea());
    pStatus->setObjectName(QStringLiteral("pStatus"));
    auto* status = new QHBoxLayout(pStatus);
    status->setContentsMargins(6, 2, 2, 2);
    lbStatus = new QLabel(pStatus);
    lbStatus->setObjectName(QStringLiteral("lbStatus"));
    btnCancelDownload = new QToolButton(pStatus);
    btnCancelDownload->setObjectName(QStringLiteral("btnCancelDownload"));
    btnCancelDownload->setText(QStringLiteral("Прервать"));
    btnCancelDownload->setToolTip(QStringLiteral("Прервать загрузку курсов валют; курсы останутся прежними"));
    status->addWidget(lbStatus, 1);
    status->addWidget(btnCancelDownload);
    ClientArea()->layout()->addWidget(pStatus);
    pStatus->hide();

    // The enabled tests reach this object through IsDownloading, which dereferences the pointer,
    // so it must exist before any of them runs.
    m_downloader = new TRatesDownloader(*dmDataManager, this);
    connect(m_downloader, &TRatesDownloader::StatusChanged, this, &TfrmCurrenciesRef::ShowStatus);
    connect(btnCancelDownload, &QToolButton::clicked, m_downloader, &TRatesDownloader::Cancel);

    // Nothing else runs while the download waits for the network.
    Rules().Add(aDownloadCurrencies, [this] { return IsListOpen() && !IsDownloading(); });
    // Refresh and save have no overridden test in this class, unlike insert, copy, edit and
    // delete, so rules hold them back during a download.
    Rules().Add(aRefresh, [this] { return !IsDownloading(); });
    Rules().Add(aSaveAs, [this] { return !IsDownloading(); });
    resize(600, 360);
}

TfrmCurrenciesRef::~TfrmCurrenciesRef() = default;

void TfrmCurrenciesRef::AfterRowsRead() {
    TtplBasicList::AfterRowsRead();
    // Repeated after each read, because a delegate is bound to a column number and the model may
    // have been reopened with other columns.
    m_checks->ApplyTo(grdDocsList(), {QStringLiteral("MAIN")});
}

bool TfrmCurrenciesRef::aInsertEnabled() const {
    // The download test only narrows the base class's answer: both must hold. The three tests
    // below work the same way.
    return !IsDownloading() && TtplBasicList::aInsertEnabled();
}
bool TfrmCurrenciesRef::aEditEnabled() const {
    return !IsDownloading() && TtplBasicList::aEditEnabled();
}
bool TfrmCurrenciesRef::aDeleteEnabled() const {
    return !IsDownloading() && TtplBasicList::aDeleteEnabled();
}
bool TfrmCurrenciesRef::aInsertCopyEnabled() const {
    return !IsDownloading() && TtplBasicList::aInsertCopyEnabled();
}

void TfrmCurrenciesRef::ShowStatus(const QString& text) {
    lbStatus->setText(text);
    // The download holds the program while it fills the table: paint the step now.
    pStatus->repaint();
}

void TfrmCurrenciesRef::aDownloadCurrenciesExecute() {
    // A second call arriving while Run still waits must not start another download on the same
    // object.
    if (IsDownloading())
        return;
    {
        pStatus->show();
        // The cursor object lives to the end of this block, so the busy cursor does not outlast
        // the download into the refresh below.
        TWaitCursor busy(Qt::BusyCursor);
        UpdateActions();
        // The downloader tells the user about every failure (and about a missing source).
        m_lastDownload = m_downloader->Run();
        // The outcome is only recorded; the line is cleared and hidden in the same way for each
        // result Run returns.
        lbStatus->clear();
        pStatus->hide();
    }
    // Whatever happened, show the rates as they are now.
    Refresh();
    repaint();
}

void TfrmCurrenciesRef::done(int result) {
    // The book can be closed while Run is still waiting further up the call stack, so the download
    // is told to stop before the dialog ends.
    if (IsDownloading())
        m_downloader->Cancel();
    TtplBasicList::done(result);
}
