/*
 * Asks the user for a file or folder and turns the answer into a path the caller can use. The open
 * and save calls share Run, which picks the starting filter, shows the dialog and, for a save,
 * shows it again when the user refuses a question about the name; GetExistingFolder has its own
 * shorter path. Two static values join the calls: the folder last chosen in, which StartFolder
 * falls back on when no folder is asked for, and the installed test hook, which is looked at
 * before a dialog is built.
 */
#include "gui/support/TFileDialog.h"

#include "core/app/TVariables.h"
#include "gui/support/TMessageBox.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>

TFileDialog::TestHook* TFileDialog::s_hook = nullptr;
QString TFileDialog::s_lastFolder;

namespace {
// Compares cleaned absolute paths, so "." and ".." parts make no difference; symbolic links are
// not resolved. The slash added to the parent keeps a sibling out: "/opt/app-data" is not inside
// "/opt/app".
bool IsInside(const QString& folder, const QString& parent) {
    // StartFolder passes an empty AppPath when there is no Variables; nothing counts as inside it.
    if (parent.isEmpty())
        return false;
    const QString f = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QString p = QDir::cleanPath(QFileInfo(parent).absoluteFilePath());
    return f == p || f.startsWith(p + QLatin1Char('/'));
}
}  // namespace

QString TFileDialog::StartFolder(const QString& asked) {
    QString database;
    // Only the folder of the database has to exist, not the database file itself.
    if (Variables && !Variables->DBName().isEmpty()) {
        const QFileInfo file(Variables->DBName());
        if (file.absoluteDir().exists())
            database = file.absolutePath();
    }
    const QString fallback = database.isEmpty() ? QDir::homePath() : database;
    QString folder = asked.isEmpty() ? s_lastFolder : asked;
    // A remembered folder that was deleted in the meantime ends here too, as does a path that
    // names a file.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return fallback;
    // The program's own folder is no place for the user's files (unless the database is there).
    const QString program = QCoreApplication::applicationDirPath();
    const QString appPath = Variables ? Variables->AppPath() : QString();
    // With the program in /opt/app and the database in /opt/app/data, a request for
    // /opt/app/data/old is kept, while /opt/app/bin is replaced by /opt/app/data.
    if ((IsInside(folder, program) || IsInside(folder, appPath)) &&
        !(!database.isEmpty() && IsInside(folder, database)))
        return fallback;
    return QFileInfo(folder).absoluteFilePath();
}

// Hooks nest: each one remembers the hook it replaces and puts it back when destroyed, so they
// must be destroyed in the reverse order of their creation.
TFileDialog::TestHook::TestHook() : m_previous(s_hook) {
    s_hook = this;
}

TFileDialog::TestHook::~TestHook() {
    s_hook = m_previous;
}

// Whatever follows the last dot counts as an extension, so "sales.v2" stays as it is. The suffix
// is given without its dot.
QString TFileDialog::WithDefaultSuffix(const QString& fileName, const QString& suffix) {
    if (fileName.isEmpty() || suffix.isEmpty())
        return fileName;
    if (!QFileInfo(fileName).suffix().isEmpty())
        return fileName;
    return fileName + u'.' + suffix;
}

// The extension runs up to a space, semicolon, bracket or wildcard: "(*.html *.htm)" gives "html"
// and "(*.tar.gz)" gives "tar.gz", while "*.*" does not match and gives an empty string.
QString TFileDialog::FilterSuffix(const QString& nameFilter) {
    static const QRegularExpression pattern(QStringLiteral("\\*\\.([^\\s;)*?]+)"));
    const QRegularExpressionMatch match = pattern.match(nameFilter);
    return match.hasMatch() ? match.captured(1) : QString();
}

QString TFileDialog::GetOpenFileName(const Options& options, QWidget* parent) {
    return Run(false, options, parent).fileName;
}

QString TFileDialog::GetSaveFileName(const Options& options, QWidget* parent) {
    return Run(true, options, parent).fileName;
}

TFileDialog::SaveChoice TFileDialog::ChooseSaveFile(const Options& options, QWidget* parent) {
    return Run(true, options, parent);
}

TFileDialog::SaveChoice TFileDialog::Run(bool save, const Options& options, QWidget* parent) {
    const QStringList filters = options.filter.split(QStringLiteral(";;"), Qt::SkipEmptyParts);
    // -1 stands for "no filters at all"; an index out of range falls back to the first filter.
    int initialFilter = filters.isEmpty() ? -1 : 0;
    if (options.selectedFilter >= 0 && options.selectedFilter < filters.size())
        initialFilter = options.selectedFilter;
    // A filter without an extension of its own, such as "(*)", and an index of -1 both fall back
    // to the caller's default suffix.
    auto suffixOf = [&](int filter) {
        if (save && options.suffixFromFilter && filter >= 0 && filter < filters.size()) {
            const QString suffix = FilterSuffix(filters.at(filter));
            if (!suffix.isEmpty())
                return suffix;
        }
        return options.defaultSuffix;
    };

    if (s_hook) {
        // Recorded before the answer is looked at, so cancelled calls show up in Dialogs() as
        // well.
        s_hook->m_asked.append(TestHook::Asked{save, options, StartFolder(options.directory)});
        const TestHook::Answer answer =
            s_hook->m_answers.isEmpty() ? TestHook::Answer{} : s_hook->m_answers.takeFirst();
        if (answer.path.isEmpty())
            return {};
        // An answer queued without a filter takes the one the dialog would have opened with, so
        // its suffix is the one the user would have got.
        const int filter = answer.filterIndex >= 0 ? answer.filterIndex : initialFilter;
        return {save ? WithDefaultSuffix(answer.path, suffixOf(filter)) : answer.path, filter};
    }

    // Without a parent the picker attaches to the modal window the user is in, if there is one.
    QFileDialog dialog(parent ? parent : QApplication::activeModalWidget(), options.caption,
                       StartFolder(options.directory), options.filter);
    // Qt's own dialog, whose texts are the program's Russian ones whatever the desktop says.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (initialFilter >= 0)
        dialog.selectNameFilter(filters.at(initialFilter));
    dialog.setDefaultSuffix(suffixOf(initialFilter));
    if (save && !options.fileName.isEmpty())
        dialog.selectFile(options.fileName);
    // The lambdas capture locals by reference. That holds because the dialog, declared after the
    // filters and suffixOf, is destroyed before them and takes the connection with it.
    if (save && options.suffixFromFilter) {
        // The dialog adds the chosen filter's extension itself, so that its overwrite
        // question sees the name that will be written.
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&](const QString& filter) {
            dialog.setDefaultSuffix(suffixOf(filters.indexOf(filter)));
        });
    }
    // A refused question goes round again with the same dialog object, so the user can correct the
    // name instead of starting over.
    for (;;) {
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return {};
        // The index refers to the caller's filter list and is -1 when that list is empty.
        const int filter = filters.indexOf(dialog.selectedNameFilter());
        const QString typed = dialog.selectedFiles().constFirst();
        // Remembered as soon as the dialog is accepted, even if a question below is then refused.
        s_lastFolder = QFileInfo(typed).absolutePath();
        const QString chosen = save ? WithDefaultSuffix(typed, suffixOf(filter)) : typed;
        // A missing folder ends the call with the same empty answer as Cancel, without a message.
        if (options.folderMustExist && !QFileInfo(chosen).absoluteDir().exists())
            return {};
        if (save) {
            const QString shown = QDir::toNativeSeparators(chosen);
            const bool exists = QFileInfo::exists(chosen);
            // A native dialog may not have seen the extension added here.
            if (exists && chosen != typed &&
                !TMessageBox::Confirm(QStringLiteral("Файл «%1» уже существует.\nЗаменить его?").arg(shown),
                                      options.caption, parent))
                continue;
            // Asked only for a name that does not exist yet, so one pass asks at most one of these
            // two questions.
            if (!exists && options.createPrompt &&
                !TMessageBox::Confirm(QStringLiteral("Файл «%1» не существует.\nСоздать его?").arg(shown),
                                      options.caption, parent))
                continue;
        }
        return {chosen, filter};
    }
}

QString TFileDialog::GetExistingFolder(const QString& caption, const QString& directory, QWidget* parent) {
    if (s_hook) {
        Options options;
        options.caption = caption;
        options.directory = directory;
        // Noted as a non-save request with only caption and directory filled in; the hook path
        // leaves the last used folder unchanged.
        s_hook->m_asked.append(TestHook::Asked{false, options, StartFolder(directory)});
        return s_hook->m_answers.isEmpty() ? QString() : s_hook->m_answers.takeFirst().path;
    }
    QFileDialog dialog(parent ? parent : QApplication::activeModalWidget(), caption, StartFolder(directory));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setFileMode(QFileDialog::Directory);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    const QString chosen = dialog.selectedFiles().constFirst();
    // Here the chosen folder itself is remembered, where Run remembers the folder that holds the
    // chosen file.
    s_lastFolder = chosen;
    return chosen;
}
