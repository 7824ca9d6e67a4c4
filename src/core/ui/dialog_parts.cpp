// Small builders shared by the dialogs.
#include "core/ui/dialog_parts.h"

namespace core::ui
{

QPushButton *namedButton(QWidget *parent, const char *id, const QString &caption)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(id);
    // Buttons in a QDialog are auto-default from the start and would take the Enter key when
    // focused. Turning that off leaves Enter to the button made default explicitly.
    button->setAutoDefault(false);
    return button;
}

QHBoxLayout *closingButtons(QDialog &dialog, const QString &acceptCaption, QPushButton *&accept,
                            std::initializer_list<QPushButton *> more)
{
    // `accept` is an output: the caller gets the new button through it and connects it.
    accept = namedButton(&dialog, "1", acceptCaption);
    auto *cancel = namedButton(&dialog, "2", "&Cancel");
    accept->setDefault(true);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    // Created without a parent, so the caller must add the returned row to a layout, which then
    // owns it.
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(accept);
    buttons->addWidget(cancel);
    for (QPushButton *b : more)
        buttons->addWidget(b);
    return buttons;
}

std::string trimRight(const std::string &text)
{
    // Only blanks are cut; tabs and line ends stay.
    size_t end = text.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

} // namespace core::ui
