// "Subplot2Plot": "&Combine" takes two different fields only.
#include "database/ui/subplots_dialog.h"

#include <QPushButton>

#include "core/ui/dialog_parts.h"
#include "core/ui/help_topic.h"
#include "database/ui/db_dialog_parts.h"

namespace database::ui
{

// Shows the form's values and writes them back only when Combine is pressed and the missing value
// can be read. Returns true in that case; on Cancel `form` keeps what it had.
bool QtSubplotsWindow::show(SubplotsForm &form)
{
    QDialog dialog(parent_);
    dialog.setObjectName("Subplot2Plot");
    dialog.setWindowTitle("Combine subplots into plots");
    auto *grid = new QGridLayout(&dialog);
    QComboBox *plot = numberedCombo(&dialog, "101", form.labels, "");
    QComboBox *subplot = numberedCombo(&dialog, "102", form.labels, "");
    plot->setCurrentIndex(form.plot);
    subplot->setCurrentIndex(form.subplot);
    labelledRow(*grid, 0, "Plots", plot);
    labelledRow(*grid, 1, "Subplots", subplot);
    // The pair counts from 1: 1 is Average and 2 is Sum, which is why the handler below compares
    // with 2.
    QButtonGroup *cover = radioPair(&dialog, *grid, 2, "Calculation cover values", 105, "Average", 103, "Sum",
                                    form.sum ? 2 : 1);
    QLineEdit *missing = numberedEdit(&dialog, "107", form.missing, "");
    labelledRow(*grid, 3, "Missing value indicator for numerical header data", missing);
    // Null until `closingButtons` fills it in; `choose` uses it, so the row of buttons must be
    // made first.
    QPushButton *ok = nullptr;
    auto *help = core::ui::namedButton(&dialog, "998", "&Help");
    grid->addLayout(core::ui::closingButtons(dialog, "&Combine", ok, {help}), 4, 0, 1, 2);
    const auto choose = [&] {
        // An index of -1 means no field is chosen. Plots 3 with subplots 3 keeps Combine off, 3
        // with 4 enables it.
        ok->setEnabled(plot->currentIndex() >= 0 && subplot->currentIndex() >= 0 &&
                       plot->currentIndex() != subplot->currentIndex());
    };
    QObject::connect(plot, &QComboBox::currentIndexChanged, &dialog, choose);
    QObject::connect(subplot, &QComboBox::currentIndexChanged, &dialog, choose);
    // The presets were set before the signals were connected, so they need this first check.
    choose();
    QObject::connect(help, &QPushButton::clicked, &dialog, [] { core::ui::MYHELPTOPIC(161); });
    QObject::connect(ok, &QPushButton::clicked, &dialog, [&] {
        const auto text = editText(*missing);
        // Without a usable text the dialog stays open, and no field of the form has been touched
        // yet.
        if (!text) return;
        form.plot = plot->currentIndex();
        form.subplot = subplot->currentIndex();
        form.sum = radioValue(*cover, 105) == 2;
        form.missing = *text;
        dialog.accept();
    });
    return dialog.exec() == QDialog::Accepted;
}

void installSubplotsDialog(QWidget *parent)
{
    // Kept static because the installed pointer is used after this function has returned.
    static QtSubplotsWindow window;
    window = QtSubplotsWindow(parent);
    installSubplotsWindow(&window);
}

} // namespace database::ui
