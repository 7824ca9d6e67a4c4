// "Select_Cover": the codes of the current cover scale in a list box; "&Ok" or a double click
// takes the highlighted one.
#include "core/ui/select_cover.h"

#include "core/ui/ansi_text.h"
#include "core/ui/dialog_parts.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QListWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace core::ui
{

bool QtCoverWindows::selectCover(const std::vector<std::string> &codes, std::string &code)
{
    QDialog dialog(parent_);
    dialog.setObjectName("Select_Cover");
    dialog.setWindowTitle("Select cover code");
    auto *layout = new QVBoxLayout(&dialog);
    auto *list = new QListWidget(&dialog);
    list->setObjectName("101");
    for (const auto &c : codes)
        list->addItem(fromAnsi(trimRight(c)));
    // Preset with the first code: callers empty the field before they offer the list.
    if (!codes.empty()) list->setCurrentRow(0);
    layout->addWidget(list);

    QPushButton *ok = nullptr;
    layout->addLayout(closingButtons(dialog, "&Ok", ok));
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
    list->setFocus();

    if (dialog.exec() != QDialog::Accepted) return false;
    const int row = list->currentRow();
    if (row >= 0 && size_t(row) < codes.size()) code = codes[size_t(row)];
    return true;
}

} // namespace core::ui
