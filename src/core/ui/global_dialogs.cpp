// The binding, format and cover-class dialogs of GLOBAL, and the beep.
#include "core/ui/global_dialogs.h"

#include "core/global.h"
#include "core/ui/ansi_text.h"
#include "core/ui/dialog_parts.h"
#include "core/ui/help_topic.h"
#include "core/ui/picture_edit.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

namespace core::ui
{

namespace
{

// Builds small modal dialogs from widgets created on the spot, runs each with exec() and copies
// the answers into the caller's variables once it has closed. The binding dialog fills its combo
// boxes through chooser() and reads them back by position through chosenItem(), so both must get
// the same list in the same order. The format and cover-class dialogs write to the caller's values
// only when accepted. Two public methods share the binding dialog and differ in whether it can be
// cancelled.
QComboBox *chooser(QDialog &dialog, const char *id, const std::vector<std::string> &items,
                   const std::string &preset)
{
    auto *combo = new QComboBox(&dialog);
    combo->setObjectName(id);
    for (const auto &item : items)
        combo->addItem(fromAnsi(item));
    // A preset that is not offered shows the first item.
    const auto at = std::find(items.begin(), items.end(), preset);
    // With items {"a", "b", "c"} the preset "c" gives index 2 and an unknown "x" gives 0; an empty
    // list gives -1, which means no current item.
    combo->setCurrentIndex(items.empty() ? -1 : at == items.end() ? 0 : int(at - items.begin()));
    return combo;
}

// Takes the answer from the caller's own strings by index, so the displayed text never has to be
// converted back. An empty list leaves the index at -1 and returns the preset unchanged. A preset
// missing from a filled list is replaced even if the user touches nothing: items {"A", "B"} with
// preset "C" return "A".
std::string chosenItem(const QComboBox &combo, const std::vector<std::string> &items,
                       const std::string &preset)
{
    const int index = combo.currentIndex();
    return index >= 0 && size_t(index) < items.size() ? items[size_t(index)] : preset;
}

// The id is both the group id, which checkedId() returns later, and the object name. The button
// starts without a parent; adding it to a column that already belongs to a group box makes that
// box its owner.
QRadioButton *radio(QButtonGroup &group, QVBoxLayout &column, int id, const char *caption)
{
    auto *button = new QRadioButton(caption);
    button->setObjectName(QString::number(id));
    group.addButton(button, id);
    column.addWidget(button);
    return button;
}

} // namespace

// The result can be dropped: without a Cancel button bindingDialog() returns true on every path,
// so even closing with Esc takes what the combo boxes show.
void QtGlobalWindows::defineSpeciesList(const std::string &title,
                                        const std::vector<std::string> &speciesLists,
                                        const std::vector<std::string> &dictionaries,
                                        const std::vector<std::string> &maps, Bindings &chosen)
{
    bindingDialog(title, speciesLists, dictionaries, maps, chosen, false);
}

// On false `chosen` is unchanged, because bindingDialog() returns before it writes anything.
bool QtGlobalWindows::redefineSpeciesList(const std::string &title,
                                          const std::vector<std::string> &speciesLists,
                                          const std::vector<std::string> &dictionaries,
                                          const std::vector<std::string> &maps, Bindings &chosen)
{
    return bindingDialog(title, speciesLists, dictionaries, maps, chosen, true);
}

bool QtGlobalWindows::bindingDialog(const std::string &title, const std::vector<std::string> &speciesLists,
                                    const std::vector<std::string> &dictionaries,
                                    const std::vector<std::string> &maps, Bindings &chosen, bool cancellable)
{
    QDialog dialog(parent_);
    dialog.setObjectName("Define_Species_List");
    dialog.setWindowTitle(fromAnsi(title));
    auto *grid = new QGridLayout(&dialog);
    QComboBox *flora = chooser(dialog, "101", speciesLists, chosen.flora);
    QComboBox *dict = chooser(dialog, "103", dictionaries, chosen.dict);
    QComboBox *map = chooser(dialog, "102", maps, chosen.map);
    flora->setEnabled(!speciesLists.empty());
    // A single dictionary leaves nothing to choose, so this box needs two entries, while the other
    // two are enabled from one entry on. A disabled box is still read back below.
    dict->setEnabled(dictionaries.size() > 1);
    map->setEnabled(!maps.empty());
    int row = 0;
    // Each pass fills one grid row and only the second addWidget() advances `row`, so it ends at
    // 3, the row the buttons take.
    for (auto [caption, combo] : {std::pair{"Species list", flora}, std::pair{"Database dictionary", dict},
                                  std::pair{"Distribution map", map}}) {
        auto *label = new QLabel(caption, &dialog);
        label->setBuddy(combo);
        grid->addWidget(label, row, 0);
        grid->addWidget(combo, row++, 1);
    }
    auto *buttons = new QHBoxLayout;
    auto *ok = namedButton(&dialog, "1", "&OK");
    auto *help = namedButton(&dialog, "998", "&Help");
    ok->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(ok);
    if (cancellable) {
        auto *cancel = namedButton(&dialog, "2", "&Cancel");
        buttons->addWidget(cancel);
        QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    }
    buttons->addWidget(help);
    grid->addLayout(buttons, row, 0, 1, 2);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(help, &QPushButton::clicked, &dialog, [] { MYHELPTOPIC(111); });
    const bool accepted = dialog.exec() == QDialog::Accepted;
    // Leaving here, before the first assignment, is what keeps the caller's bindings intact on
    // Cancel, Esc or the window's close button.
    if (cancellable && !accepted) return false;
    // The combo boxes hold the answer however the dialog was closed.
    chosen.flora = chosenItem(*flora, speciesLists, chosen.flora);
    chosen.dict = chosenItem(*dict, dictionaries, chosen.dict);
    chosen.map = chosenItem(*map, maps, chosen.map);
    return true;
}

// Both arguments go in and out as zero-based positions: `delimiter` 0 to 3 in the order of the
// buttons, `decimal` 0 for the point and 1 for the comma. They are written only on OK.
bool QtGlobalWindows::defineFormat(int &delimiter, int &decimal)
{
    QDialog dialog(parent_);
    dialog.setObjectName("Define_Format");
    dialog.setWindowTitle("Define delimiter and number format");
    auto *layout = new QVBoxLayout(&dialog);
    auto *groups = new QHBoxLayout;
    layout->addLayout(groups);

    auto *delimiterBox = new QGroupBox("Delimiter", &dialog);
    auto *delimiterColumn = new QVBoxLayout(delimiterBox);
    // The group makes its buttons exclusive and maps ids to them but does not own them; the group
    // box does. Two groups are needed so that a choice in one box leaves the other box alone.
    QButtonGroup delimiters;
    const int delimiterIds[] = {101, 102, 103, 104};
    radio(delimiters, *delimiterColumn, 101, "Comma");
    radio(delimiters, *delimiterColumn, 102, "Tab");
    radio(delimiters, *delimiterColumn, 103, "Semicolon");
    radio(delimiters, *delimiterColumn, 104, "Blank");
    groups->addWidget(delimiterBox);

    auto *decimalBox = new QGroupBox("Number format", &dialog);
    auto *decimalColumn = new QVBoxLayout(decimalBox);
    QButtonGroup decimals;
    const int decimalIds[] = {106, 107};
    radio(decimals, *decimalColumn, 106, "123.456");
    radio(decimals, *decimalColumn, 107, "123,456");
    groups->addWidget(decimalBox);

    // Presets out of range are clamped, so 7 checks "Blank" and -1 checks "Comma". One button per
    // group is thus checked from the start, and checkedId() cannot be -1 when the answer is
    // computed.
    delimiters.button(delimiterIds[std::clamp(delimiter, 0, 3)])->setChecked(true);
    decimals.button(decimalIds[std::clamp(decimal, 0, 1)])->setChecked(true);
    // A comma cannot separate fields and decimals at once: choosing it on one side moves
    // the other side off it.
    QObject::connect(&delimiters, &QButtonGroup::idClicked, &dialog, [&](int id) {
        // setChecked() does not emit idClicked, so this handler cannot set off its counterpart
        // below.
        if (id == 101 && decimals.checkedId() == 107) decimals.button(106)->setChecked(true);
    });
    QObject::connect(&decimals, &QButtonGroup::idClicked, &dialog, [&](int id) {
        // The delimiter falls back to the semicolon, which comes back to the caller as 103 - 101 =
        // 2.
        if (id == 107 && delimiters.checkedId() == 101) delimiters.button(103)->setChecked(true);
    });

    QPushButton *ok = nullptr;
    layout->addLayout(closingButtons(dialog, "&OK", ok));
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    if (dialog.exec() != QDialog::Accepted) return false;
    // Undoes the offset of the ids: "Tab" has id 102 and gives 1, and "123,456" has id 107 and
    // gives 1 in the next line.
    delimiter = delimiters.checkedId() - 101;
    decimal = decimals.checkedId() - 106;
    return true;
}

// Edits ten upper bounds, where row i holds the bound for ordinal value i. `bounds` changes as a
// whole or not at all: only when Save finds a readable number in all ten fields.
bool QtGlobalWindows::percToOrdinal(std::array<double, 10> &bounds)
{
    QDialog dialog(parent_);
    dialog.setObjectName("Percentages_to_ordinal");
    dialog.setWindowTitle("Transformation cover values to ordinal scale");
    auto *grid = new QGridLayout(&dialog);
    std::array<QLineEdit *, 10> edits{};
    for (int i = 0; i < 10; ++i) {
        auto *edit = new QLineEdit(&dialog);
        edit->setObjectName(QString::number(101 + i));
        applyPicture(*edit, true, parsePicture(i == 1 ? "@ 999999.99" : "@ 99999.99"), 0);
        edit->setText(numberText(bounds[size_t(i)]));
        edits[size_t(i)] = edit;
        grid->addWidget(new QLabel("<=", &dialog), i, 0);
        grid->addWidget(edit, i, 1);
        grid->addWidget(new QLabel(QString("  --> %1 ").arg(i), &dialog), i, 2);
    }
    QPushButton *save = nullptr;
    // Rows 0 to 9 hold the fields, so the buttons take row 10 across the three columns.
    grid->addLayout(closingButtons(dialog, "&Save", save), 10, 0, 1, 3);

    // Save fills this copy field by field. If field 4 cannot be read, entries 0 to 3 of the copy
    // may have changed already, but `bounds` has not.
    std::array<double, 10> edited = bounds;
    QObject::connect(save, &QPushButton::clicked, &dialog, [&] {
        for (size_t i = 0; i < edits.size(); ++i) {
            const auto value = numberOf(edits[i]->text());
            // The first unreadable field gets the focus and the dialog stays open, as accept() is
            // not reached.
            if (!value) return edits[i]->setFocus();
            edited[i] = *value;
        }
        dialog.accept();
    });
    if (dialog.exec() != QDialog::Accepted) return false;
    bounds = edited;
    return true;
}

// The type of beep is ignored; there is one system sound.
void QtGlobalWindows::beep(int)
{
    QApplication::beep();
}

} // namespace core::ui
