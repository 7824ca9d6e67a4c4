// Pieces the shared dialogs are built from: numbered buttons and the value kinds of the
// range and list editors.
#pragma once

#include <QBoxLayout>
#include <QPushButton>
#include <QString>

#include <optional>
#include <string>

namespace core::ui
{

// A push button named by its control number (or by its role where the dialog has none).
QPushButton *namedButton(QWidget *parent, const char *id, const QString &caption);

// Right-trimmed for display: texts are kept at their width but shown without the blanks.
std::string trimRight(const std::string &text);

} // namespace core::ui
