// "Merge_Releves": one check box and the buttons.
#include "database/ui/merge_dialog.h"

#include <QCheckBox>
#include <QDialog>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/ui/dialog_parts.h"
#include "core/ui/help_topic.h"

namespace database::ui
{

// preserve sets the box at the start and receives its state when Combine is pressed; after a
// cancel it keeps the caller's value.
bool QtMergeWindow::show(const std::string &caption, bool &preserve)
{
    QDialog dialog(parent_);
    dialog.setObjectName("Merge_Releves");
    dialog.setWindowTitle(QString::fromStdString(caption));
    auto *column = new QVBoxLayout(&dialog);
    auto *layers = new QCheckBox("Preserve layer differentiation", &dialog);
    layers->setObjectName("101");
    layers->setChecked(preserve);
    column->addWidget(layers);
    QPushButton *ok = nullptr;
    auto *help = core::ui::namedButton(&dialog, "998", "&Help");
    // closingButtons sets ok through its reference, so the connection to ok must come after this
    // call.
    column->addLayout(core::ui::closingButtons(dialog, "&Combine", ok, {help}));
    QObject::connect(help, &QPushButton::clicked, &dialog, [] { core::ui::MYHELPTOPIC(105); });
    QObject::connect(ok, &QPushButton::clicked, &dialog, [&] {
        preserve = layers->isChecked();
        dialog.accept();
    });
    return dialog.exec() == QDialog::Accepted;
}

void installMergeDialog(QWidget *parent)
{
    // The installed pointer refers to this static object, so it stays valid after the function
    // returns. A second call changes the parent but not the address.
    static QtMergeWindow window;
    window = QtMergeWindow(parent);
    installMergeWindow(&window);
}

} // namespace database::ui
