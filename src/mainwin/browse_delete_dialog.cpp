// The dialog "Delete_Releves": the count of relevés to delete, the range and list editors,
// and "&Delete", enabled while there is something to delete.
#include "mainwin/browse_delete_dialog.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/prompt.h"
#include "core/ui/help_topic.h"
#include "core/ui/shared_dialogs.h"

namespace mainwin
{

namespace
{

constexpr const char *kRangePicture = "@ 999999";

} // namespace

// Installs the standard editors. They work on doubles, so the relevé numbers are converted on the
// way in and cast back to long on the way out.
DeleteDialog::DeleteDialog(QWidget *parent) : parent_(parent)
{
    editRange = [](const core::ReleveRange &range) {
        const auto edited = core::ui::ITEM_RANGE(std::optional<core::ui::NumberRange>({double(range.low), double(range.high)}),
                                                 kRangePicture);
        return core::ReleveRange{long(edited.first), long(edited.second)};
    };
    editList = [](const std::vector<long> &list) {
        std::vector<double> numbers(list.begin(), list.end());
        std::vector<long> out;
        for (double n : core::ui::ITEM_LIST(numbers, kRangePicture))
            out.push_back(long(n));
        return out;
    };
}

// Works on the caller's form directly, so a range or list that was entered stays in it even after
// Cancel; only a true result tells the caller to use it.
bool DeleteDialog::run(DeleteForm &form)
{
    QDialog dialog(parent_);
    dialog.setObjectName("Delete_Releves");
    dialog.setWindowTitle("Delete releves");
    auto *layout = new QVBoxLayout(&dialog);
    auto *count = new QLabel(&dialog);
    count->setObjectName("1102");
    layout->addWidget(count);
    layout->addWidget(new QLabel("already marked for deletion ", &dialog));
    auto *editors = new QHBoxLayout;
    layout->addLayout(editors);
    auto *range = new QPushButton("Define &range", &dialog);
    range->setObjectName("101");
    auto *list = new QPushButton("Define &list", &dialog);
    list->setObjectName("102");
    editors->addWidget(range);
    editors->addWidget(list);
    auto *buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    auto *remove = new QPushButton("&Delete", &dialog);
    remove->setObjectName("103");
    auto *cancel = new QPushButton("Cancel", &dialog);
    cancel->setObjectName("2");
    auto *help = new QPushButton("Help", &dialog);
    help->setObjectName("998");
    for (QPushButton *b : {remove, cancel, help})
        buttons->addWidget(b);

    // Run at the start and after each edit, so text and button follow the form. With nothing
    // chosen it shows "0 releves are" and "&Delete" is off; a range of 3 to 7 gives "5 releves
    // are" and turns it on.
    auto show = [&] {
        count->setText(QString::fromStdString(form.countText()));
        remove->setEnabled(form.count() > 0);
    };
    QObject::connect(range, &QPushButton::clicked, &dialog, [&] {
        // The editor starts from the present range and its result replaces it entirely; the count
        // is then taken anew.
        form.range = editRange(form.range);
        show();
    });
    QObject::connect(list, &QPushButton::clicked, &dialog, [&] {
        form.list = editList(form.list);
        show();
    });
    QObject::connect(remove, &QPushButton::clicked, &dialog, [&] {
        // The question is asked only for a count above 0. A No leaves the dialog open with the
        // form unchanged, so the user can still edit or cancel.
        if (form.count() > 0 && core::prompt().noYes(deleteQuestion(form.count()))) dialog.accept();
    });
    // Closing by reject makes run return false, on which DELRELEVES opens the database shared
    // again without deleting.
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    QObject::connect(help, &QPushButton::clicked, &dialog, [] { core::ui::MYHELPTOPIC(77); });
    show();
    return dialog.exec() == QDialog::Accepted;
}

} // namespace mainwin
