/*
 * Wires the logger, the error handler and the message sink together for the life of the object.
 * The log is named before its first entry is written, and the support address reaches the error
 * handler once it has been read from the variables.
 */
#include "gui/app/TdmCommon.h"

#include "core/app/TVariables.h"
#include "core/support/TCommonLogger.h"
#include "gui/support/TErrorHandler.h"

#include <QCoreApplication>
#include <QFileInfo>

TdmCommon* dmCommon = nullptr;

TdmCommon::TdmCommon(TVariables& variables, QObject* parent)
    : QObject(parent), m_logger(new TCommonLogger(this)), m_errorHandler(new TErrorHandler(m_logger, this)) {
    setObjectName(QStringLiteral("dmCommon"));
    const QString executable = QCoreApplication::applicationFilePath();
    const QFileInfo info(executable);
    // Only the last suffix is replaced: velunor.1.exe logs to velunor.1.log in the same folder.
    m_logger->SetLogName(info.absolutePath() + u'/' + info.completeBaseName() + QStringLiteral(".log"));
    m_logger->WriteEntry(QStringLiteral("AppStart"), executable);
    TMessageSink::SetInstance(&m_messageSink);
    m_productSiteQuery = variables.ProductSiteQuery();
    m_supportEMail = variables.SupportEMail();
    m_errorHandler->SetSupportEMail(m_supportEMail);
}

TdmCommon::~TdmCommon() {
    // The sink is a member of this object, so the global pointer must be cleared before it is
    // destroyed.
    TMessageSink::SetInstance(nullptr);
    if (m_writeShutdownEntry) {
        m_logger->WriteEntry(QStringLiteral("AppEnd"), QCoreApplication::applicationFilePath());
        m_logger->CloseLog();
    }
    // Deleted here, while the logger it was given still exists, and not left to QObject's later
    // cleanup of children.
    delete m_errorHandler;
    m_errorHandler = nullptr;
}
