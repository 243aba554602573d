#include "TFileDialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>

TFileDialog::TestHook* TFileDialog::s_hook = nullptr;

TFileDialog::TestHook::TestHook() : m_previous(s_hook) {
    s_hook = this;
}

TFileDialog::TestHook::~TestHook() {
    s_hook = m_previous;
}

QString TFileDialog::WithDefaultSuffix(const QString& fileName, const QString& suffix) {
    if (fileName.isEmpty() || suffix.isEmpty())
        return fileName;
    if (!QFileInfo(fileName).suffix().isEmpty())
        return fileName;
    return fileName + u'.' + suffix;
}

QString TFileDialog::GetOpenFileName(const Options& options, QWidget* parent) {
    return Run(false, options, parent);
}

QString TFileDialog::GetSaveFileName(const Options& options, QWidget* parent) {
    return Run(true, options, parent);
}

QString TFileDialog::Run(bool save, const Options& options, QWidget* parent) {
    if (s_hook) {
        s_hook->m_asked.append(TestHook::Asked{save, options});
        const QString answer = s_hook->m_answers.isEmpty() ? QString() : s_hook->m_answers.takeFirst();
        return save ? WithDefaultSuffix(answer, options.defaultSuffix) : answer;
    }

    QFileDialog dialog(parent ? parent : QApplication::activeModalWidget(), options.caption, options.directory,
                       options.filter);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(options.defaultSuffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    QString chosen = dialog.selectedFiles().constFirst();
    if (save)
        chosen = WithDefaultSuffix(chosen, options.defaultSuffix);
    if (options.folderMustExist && !QFileInfo(chosen).absoluteDir().exists())
        return QString();
    return chosen;
}
