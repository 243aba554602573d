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
        QString filter;         // Qt form: "База данных Velunor (*.vdb);;Все файлы (*)"
        QString directory;      // starting folder; empty = the last one used (see StartFolder)
        QString defaultSuffix;  // appended to a typed name that has no extension ("vdb")
        QString fileName;       // save dialogs: the name offered in the name box
        bool folderMustExist = true;
        // Save dialogs with several filters:
        int selectedFilter = 0;         // the filter chosen when the dialog opens
        bool suffixFromFilter = false;  // a name without extension gets the one of the chosen
                                        // filter (its first pattern: "*.html" -> "html")
        bool createPrompt = false;      // ask before creating a file that does not exist yet
    };

    // The answer of a save dialog: the file name (empty when cancelled) and the index of the
    // chosen filter.
    struct SaveChoice {
        QString fileName;
        int filterIndex = -1;
    };

    // The chosen existing file, or empty when cancelled.
    static QString GetOpenFileName(const Options& options, QWidget* parent = nullptr);
    // The chosen file name for a new file (the default suffix added when the typed name has
    // no extension), or empty when cancelled.
    static QString GetSaveFileName(const Options& options, QWidget* parent = nullptr);
    // The same, also telling which filter the user chose.
    static SaveChoice ChooseSaveFile(const Options& options, QWidget* parent = nullptr);

    // The chosen existing folder (the picker opens in directory, or as StartFolder says), or
    // empty when cancelled. The test hook answers it with its next queued name.
    static QString GetExistingFolder(const QString& caption, const QString& directory,
                                     QWidget* parent = nullptr);

    // Adds the suffix to a file name without an extension ("home" -> "home.vdb").
    static QString WithDefaultSuffix(const QString& fileName, const QString& suffix);
    // The folder a dialog opens in: the asked one, else the one last chosen in, else the
    // folder of the open database, else the home folder; never the program's own folder
    // (where it is installed or built), for which the database's or the home folder stands.
    static QString StartFolder(const QString& asked);
    // The extension of a filter's first pattern ("Веб-страница (*.html)" -> "html"; "" for "*").
    static QString FilterSuffix(const QString& nameFilter);

    // ---- Test hook --------------------------------------------------------------------
    // While installed no dialog is shown: each call is recorded and answered by the next
    // queued file name (an empty one stands for Cancel), or cancelled when none is queued.
    // The answer passes through the same default-suffix rule as a typed name. The hook
    // answers for the whole dialog: no overwrite or create question is asked.
    class TestHook {
    public:
        struct Asked {
            bool save = false;
            Options options;
            QString startFolder;  // where the dialog would have opened
        };
        TestHook();
        ~TestHook();
        TestHook(const TestHook&) = delete;
        TestHook& operator=(const TestHook&) = delete;

        void QueueFileName(const QString& path) { m_answers.append(Answer{path, -1}); }
        // A file name typed with the given filter chosen (save dialogs).
        void QueueFileName(const QString& path, int filterIndex) {
            m_answers.append(Answer{path, filterIndex});
        }
        void QueueCancel() { m_answers.append(Answer{}); }
        const QList<Asked>& Dialogs() const { return m_asked; }

    private:
        friend class TFileDialog;
        struct Answer {
            QString path;
            int filterIndex = -1;  // -1: the filter the dialog opened with
        };
        QList<Answer> m_answers;
        QList<Asked> m_asked;
        TestHook* m_previous = nullptr;
    };

private:
    static SaveChoice Run(bool save, const Options& options, QWidget* parent);
    static TestHook* s_hook;
    static QString s_lastFolder;
};
