// Small builders shared by the dialogs.
#include "core/ui/dialog_parts.h"

namespace core::ui
{

QPushButton *namedButton(QWidget *parent, const char *id, const QString &caption)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(id);
    button->setAutoDefault(false);
    return button;
}

std::string trimRight(const std::string &text)
{
    size_t end = text.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

} // namespace core::ui
