#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

// The program's file pickers, with a test hook that answers instead of the user.
class TFileDialog {
public:
    struct Options {
        QString caption;
        QString filter;            // Qt form: "База данных Velunor (*.vdb);;Все файлы (*)"
        QString directory;         // starting folder; empty = the last one used
        QString defaultSuffix;     // appended to a typed name that has no extension ("vdb")
        bool folderMustExist = true;
    };

    // The chosen existing file, or empty when cancelled.
    static QString GetOpenFileName(const Options& options, QWidget* parent = nullptr);
    // The chosen file name for a new file (the default suffix added when the typed name has
    // no extension), or empty when cancelled.
    static QString GetSaveFileName(const Options& options, QWidget* parent = nullptr);

    // Adds the suffix to a file name without an extension ("home" -> "home.vdb").
    static QString WithDefaultSuffix(const QString& fileName, const QString& suffix);

    // ---- Test hook --------------------------------------------------------------------
    // While installed no dialog is shown: each call is recorded and answered by the next
    // queued file name (an empty one stands for Cancel), or cancelled when none is queued.
    // The answer passes through the same default-suffix rule as a typed name.
    class TestHook {
    public:
        struct Asked {
            bool save = false;
            Options options;
        };
        TestHook();
        ~TestHook();
        TestHook(const TestHook&) = delete;
        TestHook& operator=(const TestHook&) = delete;

        void QueueFileName(const QString& path) { m_answers.append(path); }
        void QueueCancel() { m_answers.append(QString()); }
        const QList<Asked>& Dialogs() const { return m_asked; }

    private:
        friend class TFileDialog;
        QStringList m_answers;
        QList<Asked> m_asked;
        TestHook* m_previous = nullptr;
    };

private:
    static QString Run(bool save, const Options& options, QWidget* parent);
    static TestHook* s_hook;
};
