/*
 * Runs modal file dialogs for opening, saving and picking a folder, and returns the chosen path as
 * UTF-8, or nullopt when the user cancels. Opening and saving share RunFileDialog and differ in
 * the accept mode they pass. QtNameFilters converts the bar-separated filter text for that shared
 * path, while the folder chooser sets up a dialog of its own.
 */
#include "ui/qt_file_chooser.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <vector>

namespace vellumar {

namespace {

// Keeps empty parts, so "a||b" gives "a", "" and "b", and an empty string gives one empty part.
// QtNameFilters relies on this, since it tells descriptions from patterns by position.
std::vector<std::string> SplitBars(const std::string& s, char sep) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t bar = s.find(sep, start);
        parts.push_back(s.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    return parts;
}

QString FromUtf8(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

std::optional<std::string> RunFileDialog(const FileDialogOptions& options, QFileDialog::AcceptMode mode) {
    QFileDialog dialog(QApplication::activeWindow());
    // The widget-based dialog behaves the same everywhere: default suffix,
    // the replace question and the selected filter are honoured.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(mode);
    if (mode == QFileDialog::AcceptSave) {
        dialog.setFileMode(QFileDialog::AnyFile);
        // Qt's option is the negative one, hence the inversion.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, !options.confirmReplace);
    } else {
        dialog.setFileMode(options.mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    }
    const QStringList filters = QtNameFilters(options.filter);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        // The index counts from 0. One outside the list is ignored, and the dialog keeps its own
        // choice of filter. The filters must be set first, as only a listed one can be selected.
        if (options.selectedFilter >= 0 && options.selectedFilter < filters.size()) {
            dialog.selectNameFilter(filters[options.selectedFilter]);
        }
    }
    if (!options.startDirectory.empty()) dialog.setDirectory(FromUtf8(options.startDirectory));
    if (!options.defaultExtension.empty()) dialog.setDefaultSuffix(FromUtf8(options.defaultExtension));
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    // An accepted dialog without a file is treated like a cancelled one, which also keeps front()
    // off an empty list.
    if (chosen.isEmpty()) return std::nullopt;
    return chosen.front().toUtf8().toStdString();
}

}  // namespace

QStringList QtNameFilters(const std::string& filter) {
    QStringList result;
    if (filter.empty()) return result;
    const std::vector<std::string> parts = SplitBars(filter, '|');
    // Parts are taken in pairs of description and patterns. A last part without a partner is
    // dropped: "Desc|*.a|Other" gives one filter.
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const std::string& p : SplitBars(parts[i + 1], ';')) {
            // Skips the empty piece that a stray semicolon leaves, as in "*.a;".
            if (p.empty()) continue;
            patterns << (p == "*.*" ? QStringLiteral("*") : FromUtf8(p));
        }
        // The joined form uses spaces, and the test below compares it literally: "Text (*.a;*.b)"
        // does not end in "(*.a *.b)", so the patterns are appended to it.
        const QString joined = patterns.join(' ');
        QString description = FromUtf8(parts[i]);
        // "Config File (*.cfg)" already shows its patterns; Qt reads them from
        // the last parentheses, so they are not repeated.
        if (!description.endsWith("(" + joined + ")")) description += " (" + joined + ")";
        result << description;
    }
    return result;
}

std::optional<std::string> QtFileChooser::OpenFile(const FileDialogOptions& options) {
    return RunFileDialog(options, QFileDialog::AcceptOpen);
}

std::optional<std::string> QtFileChooser::SaveFile(const FileDialogOptions& options) {
    return RunFileDialog(options, QFileDialog::AcceptSave);
}

std::optional<std::string> QtFileChooser::ChooseFolder(const std::string& startFolder) {
    QFileDialog dialog(QApplication::activeWindow());
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // A start folder that no longer exists, or that names a file, is ignored, and the dialog opens
    // where it would by default.
    if (!startFolder.empty() && QFileInfo(FromUtf8(startFolder)).isDir())
        dialog.setDirectory(FromUtf8(startFolder));
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return std::nullopt;
    // Trailing slashes are removed, so "/home/a/" comes back as "/home/a"; the size test keeps the
    // root "/" from becoming empty.
    QString folder = chosen.front();
    while (folder.size() > 1 && folder.endsWith('/')) folder.chop(1);
    return folder.toUtf8().toStdString();
}

}  // namespace vellumar
