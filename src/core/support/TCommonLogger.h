#pragma once

#include <QObject>
#include <QString>

// The program's log. Created switched off; while off, writing does nothing and reports
// success. Each line reads "<date time> text", in the file named by the file-name part of
// LogName inside the user's temporary folder.
class TCommonLogger : public QObject {
    Q_OBJECT
public:
    explicit TCommonLogger(QObject* parent = nullptr);

    QString LogName() const { return m_logName; }
    void SetLogName(const QString& name) { m_logName = name; }
    // Where the lines go: the temporary folder plus the file-name part of LogName.
    QString LogFilePath() const;

    bool Active() const { return m_active; }
    // Switching on when the file already exists raises LogExists.
    void SetActive(bool active);

    // "name: value".
    bool WriteEntry(const QString& name, const QString& value);
    // Appends one line (an empty text writes an empty line); false when it could not be
    // written.
    bool WriteLine(const QString& text);
    // When active: switches off (LogClose), raises LogDelete and deletes the file.
    void CloseLog();

signals:
    void LogExists(TCommonLogger* logger);
    void LogClose(TCommonLogger* logger);
    void LogDelete(TCommonLogger* logger);

private:
    QString m_logName;
    bool m_active = false;
};
