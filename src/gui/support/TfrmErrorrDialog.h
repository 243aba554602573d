#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TfrmErrorrDialog;
}

// The error dialog: the report's text, and the choice to mail it to support, copy it,
// go on working or end the program at once. Shown modally by TErrorHandler.
class TfrmErrorrDialog : public QDialog {
    Q_OBJECT
public:
    TfrmErrorrDialog(const QString& text, const QString& caption, bool critical, const QString& supportEMail,
                     QWidget* parent = nullptr);
    ~TfrmErrorrDialog() override;

    QString Text() const { return m_text; }
    bool IsCritical() const { return m_critical; }

    // "mailto:" + address + "?subject=" + title + ":" + version + ":" + kind + "&body=" + text
    // + "\r\n", every "\r\n" of the whole link then written "%0A%0D". Of the text only the
    // characters that would end the body early ('%', '&', '#') are written as %25, %26, %23.
    static QString MailLink(const QString& supportEMail, const QString& title, const QString& version,
                            bool critical, const QString& text);
    // The program's version in four numbers ("1.3.0.0").
    static QString ProgramVersion();

    // The question asked before a critical report is dismissed.
    static QString CriticalCloseQuestion();

public slots:
    // The close box and Esc: back to work, without the question.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void SendToDevelopers();
    void CopyToClipboard();
    void Continue();
    void CloseProgram();

    std::unique_ptr<Ui::TfrmErrorrDialog> ui;
    QString m_text;
    QString m_supportEMail;
    bool m_critical;
};
