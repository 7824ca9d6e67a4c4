// The folder dialog and the temporary-folder dialog. Their edits are read-only: a folder
// is changed only through its button, which asks for it (ACCESS::GetDirect).
#include "core/ui/access_dialogs.h"

#include "core/ui/dialog_parts.h"
#include "core/ui/help_topic.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>

namespace core::ui
{

namespace
{

// Cuts the right end of the path and decodes its bytes by Qt's file-name rules, so a name outside
// ASCII is shown as text. With pathBytes a folder makes the round trip through its edit, less what
// the trim took off.
QString pathText(const std::string &path)
{
    return QFile::decodeName(QByteArray::fromStdString(trimRight(path)));
}

std::string pathBytes(const QString &text)
{
    return QFile::encodeName(text).toStdString();
}

// A read-only folder edit named `editId` with its folder button `buttonId` on one row.
QLineEdit *folderRow(QDialog &dialog, QGridLayout &grid, const ACCESS &access, const char *label,
                     const char *editId, const char *buttonId, const std::string &value)
{
    // The row count is read before anything is added, so the label, edit and button land together
    // on a new row below the existing ones.
    const int row = grid.rowCount();
    grid.addWidget(new QLabel(label, &dialog), row, 0);
    auto *edit = new QLineEdit(pathText(value), &dialog);
    edit->setObjectName(editId);
    edit->setReadOnly(true);
    edit->setMinimumWidth(edit->fontMetrics().averageCharWidth() * 60);
    grid.addWidget(edit, row, 1);
    auto *button = namedButton(&dialog, buttonId, {});
    button->setIcon(dialog.style()->standardIcon(QStyle::SP_DirIcon));
    button->setToolTip("Select a directory");
    grid.addWidget(button, row, 2);
    // The handler outlives this call: `access` refers to the caller's object, which must last as
    // long as the dialog, while `edit` is a local pointer and so is captured by value.
    QObject::connect(button, &QPushButton::clicked, &dialog, [&access, edit] {
        std::string folder = pathBytes(edit->text());
        // The edit takes the folder over only on true; otherwise it keeps showing the old one.
        if (access.GetDirect(folder)) edit->setText(pathText(folder));
    });
    return edit;
}

} // namespace

bool QtAccessWindows::defineDirectories(ACCESS &access, DirValues &values, bool lMenu)
{
    QDialog dialog(window_);
    dialog.setObjectName("Define_Directories");
    dialog.setWindowTitle("Define directories");
    auto *grid = new QGridLayout(&dialog);

    struct Row {
        DirItem item;
        const char *label;
        const char *edit;
        const char *button;
        bool enabled;
    };
    // As the edits are read-only, a disabled button locks its folder: the remote one without a
    // network, the last three when `lMenu` is set. Locked folders are still shown and still
    // validated on saving.
    const Row rows[] = {
        {dirLocal, "Directory to local releve databases", "104", "110", true},
        {dirRemote, "Directory to remote releve databases", "105", "111", access.lIsNetwork},
        {dirFlora, "Directory to species lists", "106", "112", !lMenu},
        {dirPopup, "Directory to popup lists", "108", "113", !lMenu},
        {dirUser, "Directory to users identification database", "116", "117", !lMenu},
    };
    // The map and identification folders have no edit: they pass through as they are.
    QLineEdit *edits[dirCount] = {};
    for (const Row &row : rows) {
        // `edits` and `values` share the DirItem index, so the order of the rows on screen is
        // free.
        edits[row.item] = folderRow(dialog, *grid, access, row.label, row.edit, row.button, values[row.item]);
        dialog.findChild<QPushButton *>(row.button)->setEnabled(row.enabled);
    }

    auto *help = namedButton(&dialog, "998", "&Help");
    QPushButton *save = nullptr;
    grid->addLayout(closingButtons(dialog, "&Save", save, {help}), grid->rowCount(), 0, 1, 3);

    // Save works on a copy, so a cancelled dialog or a refused set of folders leaves `values`
    // alone, and the items without an edit keep their old folders.
    DirValues edited = values;
    QObject::connect(save, &QPushButton::clicked, &dialog, [&] {
        for (int i = 0; i < dirCount; ++i)
            if (edits[i]) edited[size_t(i)] = pathBytes(edits[i]->text());
        // The result is 0 when all is well, else the 1-based item that failed: 3 puts the focus on
        // edits[2]. An item without an edit just keeps the dialog open.
        const int failed = access.ValidDirValues(edited);
        if (failed == 0) {
            dialog.accept();
        } else if (QLineEdit *edit = edits[failed - 1]; edit) {
            edit->setFocus();
        }
    });
    QObject::connect(help, &QPushButton::clicked, &dialog, [] { MYHELPTOPIC(73); });
    if (dialog.exec() != QDialog::Accepted) return false;
    values = edited;
    return true;
}

bool QtAccessWindows::changeTempDir(ACCESS &access, std::string &folder)
{
    QDialog dialog(window_);
    dialog.setObjectName("CHANGE_TEMP_DIR");
    dialog.setWindowTitle("Define directory");
    auto *grid = new QGridLayout(&dialog);
    QLineEdit *edit =
        folderRow(dialog, *grid, access, "Directory for storing temporary files", "104", "110", folder);
    QPushButton *save = nullptr;
    grid->addLayout(closingButtons(dialog, "&Save", save), grid->rowCount(), 0, 1, 3);

    // Filled at each click on Save, but handed to `folder` only after the dialog was accepted, so
    // a refused folder followed by a cancel changes nothing for the caller.
    std::string chosen;
    QObject::connect(save, &QPushButton::clicked, &dialog, [&] {
        chosen = pathBytes(edit->text());
        // The private folder is made there now, so a folder that cannot hold it is refused
        // while the dialog is still open.
        if (access.PrivateTempDir(chosen)) dialog.accept();
    });
    if (dialog.exec() != QDialog::Accepted) return false;
    folder = chosen;
    return true;
}

} // namespace core::ui
