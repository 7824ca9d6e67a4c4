// Pieces the shared dialogs are built from: numbered buttons and the value kinds of the
// range and list editors.
#pragma once

#include <QBoxLayout>
#include <QDialog>
#include <QPushButton>
#include <QString>

#include <initializer_list>
#include <optional>
#include <string>

namespace core::ui
{

// A push button named by its control number (or by its role where the dialog has none).
QPushButton *namedButton(QWidget *parent, const char *id, const QString &caption);

// The closing row of a dialog, right-aligned: button 1 (the default, with the given caption),
// button 2 "&Cancel", which rejects, then any further buttons. Button 1 is left unconnected,
// because most dialogs check their input before they close.
QHBoxLayout *closingButtons(QDialog &dialog, const QString &acceptCaption, QPushButton *&accept,
                            std::initializer_list<QPushButton *> more = {});

// Right-trimmed for display: texts are kept at their width but shown without the blanks.
std::string trimRight(const std::string &text);

} // namespace core::ui
