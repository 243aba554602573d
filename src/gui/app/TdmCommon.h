#pragma once

#include "gui/support/TGuiMessageSink.h"

#include <QObject>
#include <QString>

class TCommonLogger;
class TErrorHandler;
class TVariables;

// The common data module: the log (named after the executable, switched off), the error
// handler that takes over the application's error hook, the message boxes of the core
// library, and the machine-wide addresses of the product page and of support.
class TdmCommon : public QObject {
    Q_OBJECT
public:
    explicit TdmCommon(TVariables& variables, QObject* parent = nullptr);
    // Writes "AppEnd" and closes the log, unless the program ended early.
    ~TdmCommon() override;

    TCommonLogger& Logger() const { return *m_logger; }
    TErrorHandler& ErrorHandler() const { return *m_errorHandler; }
    QString ProductSiteQuery() const { return m_productSiteQuery; }
    QString SupportEMail() const { return m_supportEMail; }

    // The program ends early (cancelled database choice or login): no "AppEnd" entry.
    void DiscardShutdownEntry() { m_writeShutdownEntry = false; }

private:
    TCommonLogger* m_logger;
    TErrorHandler* m_errorHandler;
    TGuiMessageSink m_messageSink;
    QString m_productSiteQuery;
    QString m_supportEMail;
    bool m_writeShutdownEntry = true;
};

extern TdmCommon* dmCommon;
