// The input box and the list picker.
#include "core/ui/shared_dialogs.h"

#include "core/prompt.h"
#include "core/ui/ansi_text.h"
#include "core/ui/dialog_parts.h"

#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>

namespace core::ui
{

// The value is written only after Ok, so a cancelled dialog leaves the caller's text as it was.
bool MSGGET(const std::string &title, const std::string &prompt, std::string &value,
            const std::string &bitmap, QWidget *parent)
{
    QDialog dialog(parent);
    dialog.setObjectName("MSGGET");
    dialog.setWindowTitle(fromAnsi(title));
    auto *grid = new QGridLayout(&dialog);
    if (!bitmap.empty()) {
        auto *picture = new QLabel(&dialog);
        picture->setObjectName("bitmap");
        // Fitted into 20 by 20 pixels with its proportions kept: 64 by 32 becomes 20 by 10.
        picture->setPixmap(QPixmap(QString::fromStdString(bitmap)).scaled(20, 20, Qt::KeepAspectRatio));
        grid->addWidget(picture, 0, 0, 2, 1, Qt::AlignTop);
    }
    auto *label = new QLabel(fromAnsi(prompt), &dialog);
    label->setObjectName("prompt");
    grid->addWidget(label, 0, 1, 1, 2);
    auto *edit = new QLineEdit(fromAnsi(trimRight(value)), &dialog);
    edit->setObjectName("value");
    // Like a GET, a value with a width keeps it.
    const size_t width = value.size();
    // The width comes from the untrimmed value: "AB" followed by three blanks shows as "AB" but
    // takes up to 5 characters. An empty value sets no limit of its own.
    if (width > 0) edit->setMaxLength(int(width));
    grid->addWidget(edit, 1, 1, 1, 2);
    auto *ok = namedButton(&dialog, "ok", "&Ok");
    auto *cancel = namedButton(&dialog, "cancel", "&Cancel");
    ok->setDefault(true);
    grid->addWidget(ok, 2, 1);
    grid->addWidget(cancel, 2, 2);

    std::string edited;
    QObject::connect(ok, &QPushButton::clicked, &dialog, [&] {
        auto ansi = acceptAnsi(edit->text());
        // Without an ANSI form of the text the dialog stays open, and the user can correct the
        // entry.
        if (!ansi) return;
        edited = *ansi;
        // Padded back to the original width: with a width of 4, "XYZ" is returned with one
        // trailing blank.
        if (edited.size() < width) edited.resize(width, ' ');
        dialog.accept();
    });
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted) return false;
    value = edited;
    return true;
}

// There are three outcomes: nullopt for an empty list, an empty string when the user cancels, and
// otherwise the chosen item.
std::optional<std::string> MSGLIST(const std::vector<std::string> &items, const std::string &title, int top,
                                   int left, int bottom, int right, const std::string &button,
                                   QWidget *parent)
{
    if (items.empty()) {
        prompt().alert("Incorrect parameter passed to function MsgList");
        return std::nullopt;
    }
    QDialog dialog(parent);
    dialog.setObjectName("MSGLIST");
    dialog.setWindowTitle(fromAnsi(title));
    auto *layout = new QVBoxLayout(&dialog);
    auto *list = new QListWidget(&dialog);
    list->setObjectName("list");
    for (const auto &item : items)
        list->addItem(fromAnsi(item));
    list->setCurrentRow(0);
    layout->addWidget(list);
    auto *buttons = new QHBoxLayout;
    auto *cancel = namedButton(&dialog, "cancel", "&Cancel");
    auto *choose = namedButton(&dialog, "choose", fromAnsi(button));
    choose->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addStretch();
    buttons->addWidget(choose);
    layout->addLayout(buttons);
    QFontMetrics metrics(dialog.font());
    // The coordinates count characters and lines, and only their differences matter, not the
    // position. Left 10 and right 50 give 40 characters; top 5 and bottom 8 give 3 lines, raised
    // to the minimum of 6.
    dialog.resize(std::max(right - left, 20) * metrics.averageCharWidth(),
                  std::max(bottom - top, 6) * metrics.height());

    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    QObject::connect(choose, &QPushButton::clicked, &dialog, &QDialog::accept);
    if (dialog.exec() != QDialog::Accepted || list->currentRow() < 0) return std::string();
    // Taken from the caller's list by row, so the original bytes are returned rather than the
    // converted text on display. The rows match because items were added in order.
    return items[size_t(list->currentRow())];
}

} // namespace core::ui
