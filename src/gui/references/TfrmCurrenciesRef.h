#pragma once

#include "core/references/TRatesDownloader.h"
#include "gui/templates/TtplBasicList.h"

class QLabel;
class QToolButton;
class TCheckBoxDelegate;

// "Валюты": the currencies, edited in TfrmCurrencyEdit, and "Загрузить курсы валют", which
// replaces the rates with those of the chosen exchange-rate source. While the download runs
// the status line under the grid tells its steps and offers "Прервать"; the other commands
// wait. Afterwards the grid is read again.
class TfrmCurrenciesRef : public TtplBasicList {
    Q_OBJECT
public:
    explicit TfrmCurrenciesRef(const TReferenceArgs& args);
    ~TfrmCurrenciesRef() override;

    QAction* aDownloadCurrencies = nullptr;  // "Загрузить курсы валют"
    QWidget* pStatus = nullptr;              // the status line
    QLabel* lbStatus = nullptr;
    QToolButton* btnCancelDownload = nullptr;  // "Прервать"

    TRatesDownloader& Downloader() const { return *m_downloader; }
    bool IsDownloading() const { return m_downloader->IsRunning(); }
    // The outcome of the last download.
    TRatesDownloader::Result LastDownload() const { return m_lastDownload; }

    // Closing the book stops a running download.
    void done(int result) override;

protected:
    void aDownloadCurrenciesExecute();
    void AfterRowsRead() override;
    bool aInsertEnabled() const override;
    bool aEditEnabled() const override;
    bool aDeleteEnabled() const override;
    bool aInsertCopyEnabled() const override;

private:
    void ShowStatus(const QString& text);

    TRatesDownloader* m_downloader = nullptr;
    TCheckBoxDelegate* m_checks = nullptr;
    TRatesDownloader::Result m_lastDownload = TRatesDownloader::Result::Busy;
};
