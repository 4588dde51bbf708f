/*
 * Runs a modal QFileDialog for each of the two choices and hands the two functions out together as
 * one FolderChoosers value; an accepted dialog that reports no selection counts as a cancel.
 */
#include "ui/folder_choosers.h"

#include <QFileDialog>
#include <QFileInfo>

#include "frontend/window_resources.h"
#include "ui/qt_text.h"

namespace morvick {

static std::optional<std::string> open_game_file(QWidget* owner, const std::string& initial_file) {
    QFileDialog dialog(owner);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // One entry, shown as "sc.mip", matching only files of that name.
    const QString name = QString::fromUtf8(kGameFileName);
    // Qt reads the pattern from the parentheses, so the filter is "sc.mip (sc.mip)"; the option
    // below hides that part.
    dialog.setNameFilter(name + " (" + name + ")");
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    const QFileInfo initial(QString::fromStdString(initial_file));
    // "/games/sc.mip" opens "/games" with "sc.mip" preselected; a relative path is resolved
    // against the working directory.
    dialog.setDirectory(initial.absolutePath());
    dialog.selectFile(initial.fileName());
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return std::nullopt;
    return chosen.first().toStdString();
}

static std::optional<std::string> choose_folder(QWidget* owner, const std::string& initial_folder) {
    QFileDialog dialog(owner, from_utf8(kOutputBrowserTitle));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setDirectory(QString::fromStdString(initial_folder));
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return std::nullopt;
    // The size test spares the root: "/out//" becomes "/out", while "/" stays.
    QString folder = chosen.first();
    while (folder.size() > 1 && folder.endsWith('/')) folder.chop(1);
    return folder.toStdString();
}

FolderChoosers system_folder_choosers() {
    // Plain functions without captured state, so the result may outlive any window.
    return {&open_game_file, &choose_folder};
}

}  // namespace morvick
