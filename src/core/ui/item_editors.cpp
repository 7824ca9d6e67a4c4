// The range editor ("Range_of_items") and the list editor ("Define_List"), for numbers and
// texts alike: a kind describes how values of one sort are shown, read and judged empty.
#include "core/prompt.h"
#include "core/ui/ansi_text.h"
#include "core/ui/dialog_parts.h"
#include "core/ui/help_topic.h"
#include "core/ui/picture_edit.h"
#include "core/ui/shared_dialogs.h"

#include <QDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

#include <algorithm>

namespace core::ui
{

namespace
{

// Runs the two modal editors as templates over a kind, which supplies the blank value, the test
// for emptiness, the displayed text, the reading of input and the set-up of the edit field. The
// ITEM_RANGE and ITEM_LIST overloads parse the picture, pick NumberKind or TextKind and start
// rangeDialog() or listDialog(). Each dialog edits a copy and returns it on OK; otherwise its
// starting values come back.
constexpr size_t kBlankText = 30; // the empty value of a text item: 30 blanks

// Zero doubles as the empty value, so 0 cannot be added to a list, and a range with 0 at either
// end opens as 0 to 0.
struct NumberKind {
    using Value = double;
    Picture picture;

    Value blank() const { return 0; }
    bool empty(Value v) const { return v == 0; }
    QString show(Value v) const { return numberText(v); }
    // nullopt leaves the dialog open on the edit (a lone "-" or "." can remain in it).
    std::optional<Value> read(const QString &text) const { return numberOf(text); }
    void configure(QLineEdit &edit) const { applyPicture(edit, true, picture, 0); }
};

// Values are padded with blanks to `width`, while show() trims them for display. A text of blanks
// alone counts as empty, just like one of length zero.
struct TextKind {
    using Value = std::string;
    Picture picture;
    size_t width = kBlankText; // texts keep their width, as a GET does

    Value blank() const { return std::string(kBlankText, ' '); }
    bool empty(const Value &v) const { return v.find_first_not_of(' ') == std::string::npos; }
    QString show(const Value &v) const { return fromAnsi(trimRight(v)); }
    std::optional<Value> read(const QString &text) const
    {
        auto ansi = acceptAnsi(text);
        // Pads but never cuts: with width 5, "abc" becomes "abc" and two blanks. A failed
        // conversion passes through as nullopt.
        if (ansi && ansi->size() < width) ansi->resize(width, ' ');
        return ansi;
    }
    void configure(QLineEdit &edit) const { applyPicture(edit, false, picture, int(width)); }
};

// A width given by the picture wins. Without one the width is the longest value but at least 30,
// so values of 12 and 42 characters give 42 and no existing value is longer than its field.
TextKind textKind(const std::string &picture, const std::vector<std::string> &values)
{
    TextKind kind{parsePicture(picture)};
    if (kind.picture.width > 0) {
        kind.width = size_t(kind.picture.width);
    } else {
        for (const auto &v : values)
            kind.width = std::max(kind.width, v.size());
    }
    return kind;
}

QLineEdit *valueEdit(QDialog &dialog, const char *id, const auto &kind)
{
    auto *edit = new QLineEdit(&dialog);
    edit->setObjectName(id);
    kind.configure(*edit);
    return edit;
}

// Returns the edited range only if OK was pressed and the limits are in order; otherwise it
// returns `start`, which is blank at both ends when the given range was missing or half empty.
template <class Kind>
std::pair<typename Kind::Value, typename Kind::Value>
rangeDialog(const Kind &kind,
            const std::optional<std::pair<typename Kind::Value, typename Kind::Value>> &range,
            QWidget *parent)
{
    using Range = std::pair<typename Kind::Value, typename Kind::Value>;
    // Both ends must be filled for the range to be used. The numbers 0 and 5 therefore start as 0
    // and 0.
    Range start = range && !kind.empty(range->first) && !kind.empty(range->second)
                      ? *range
                      : Range{kind.blank(), kind.blank()};

    QDialog dialog(parent);
    dialog.setObjectName("Range_of_items");
    dialog.setWindowTitle("Define range for items to be selected");
    auto *form = new QFormLayout(&dialog);
    QLineEdit *lower = valueEdit(dialog, "101", kind);
    QLineEdit *upper = valueEdit(dialog, "102", kind);
    lower->setText(kind.show(start.first));
    upper->setText(kind.show(start.second));
    form->addRow("Lower limit", lower);
    form->addRow("Upper limit", upper);
    auto *buttons = new QHBoxLayout;
    auto *ok = namedButton(&dialog, "1", "&OK");
    auto *cancel = namedButton(&dialog, "2", "&Cancel");
    ok->setDefault(true);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    form->addRow(buttons);

    Range edited = start;
    QObject::connect(ok, &QPushButton::clicked, &dialog, [&] {
        // The lower limit is read first, so it gets the focus when both are unreadable. `edited`
        // is assigned only after both reads succeed.
        auto low = kind.read(lower->text());
        if (!low) return lower->setFocus();
        auto high = kind.read(upper->text());
        if (!high) return upper->setFocus();
        edited = {*low, *high};
        dialog.accept();
    });
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted) return start;
    // The order is checked after the dialog has closed: 9 to 3 brings the alert and returns the
    // starting range. Equal limits pass. Texts compare character by character, with the blanks of
    // the padding taking part.
    if (edited.second < edited.first) {
        prompt().alert("Upper limit value is smaller than lower limit");
        return start;
    }
    return edited;
}

template <class Kind>
std::vector<typename Kind::Value> listDialog(const Kind &kind, const std::vector<typename Kind::Value> &list,
                                             QWidget *parent)
{
    // Working copy that runs parallel to the list box: row r of the box shows items[r]. Add and
    // Remove must change both together, or Remove would erase the wrong value.
    std::vector<typename Kind::Value> items = list;

    QDialog dialog(parent);
    dialog.setObjectName("Define_List");
    dialog.setWindowTitle("Create list of items");
    auto *grid = new QGridLayout(&dialog);
    QLineEdit *edit = valueEdit(dialog, "101", kind);
    auto *label = new QLabel("Item", &dialog);
    label->setBuddy(edit);
    auto *add = namedButton(&dialog, "102", "&Add >>");
    auto *remove = namedButton(&dialog, "103", "&Remove <<");
    auto *box = new QListWidget(&dialog);
    box->setObjectName("104");
    for (const auto &item : items)
        box->addItem(kind.show(item));
    auto *ok = namedButton(&dialog, "1", "&OK");
    auto *cancel = namedButton(&dialog, "2", "&Cancel");
    auto *help = namedButton(&dialog, "998", "&Help");
    ok->setDefault(true);
    grid->addWidget(label, 0, 0);
    grid->addWidget(edit, 1, 0);
    grid->addWidget(add, 2, 0);
    grid->addWidget(remove, 3, 0);
    grid->addWidget(box, 0, 1, 5, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addWidget(help);
    grid->addLayout(buttons, 5, 0, 1, 2);

    // The button depends on there being items, not on a selected row, so the handler of Remove
    // still checks the row itself.
    auto refresh = [&] { remove->setEnabled(!items.empty()); };
    refresh();
    QObject::connect(add, &QPushButton::clicked, &dialog, [&] {
        auto value = kind.read(edit->text());
        if (!value) return edit->setFocus();
        // An empty value is ignored without a message. Duplicates are not checked for and are
        // added again.
        if (kind.empty(*value)) return;
        items.push_back(*value);
        box->addItem(kind.show(*value));
        box->setCurrentRow(box->count() - 1);
        edit->clear(); // the empty value: 0 or blanks
        refresh();
    });
    QObject::connect(remove, &QPushButton::clicked, &dialog, [&] {
        int row = box->currentRow();
        if (row < 0) return;
        // The same index is used for both sides, which keeps the vector and the box in step.
        items.erase(items.begin() + row);
        // takeItem() hands the item over to the caller, so it has to be deleted here.
        delete box->takeItem(row);
        refresh();
    });
    QObject::connect(help, &QPushButton::clicked, &dialog, [] { MYHELPTOPIC(91); });
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    // Without OK the untouched input is returned and the additions and removals in `items` are
    // lost.
    return dialog.exec() == QDialog::Accepted ? items : list;
}

} // namespace

NumberRange ITEM_RANGE(const std::optional<NumberRange> &range, const std::string &picture, QWidget *parent)
{
    return rangeDialog(NumberKind{parsePicture(picture)}, range, parent);
}

TextRange ITEM_RANGE(const std::optional<TextRange> &range, const std::string &picture, QWidget *parent)
{
    std::vector<std::string> values;
    // The two ends serve only to find the field width; with no range the width comes from the
    // picture or the default of 30.
    if (range) values = {range->first, range->second};
    return rangeDialog(textKind(picture, values), range, parent);
}

std::vector<double> ITEM_LIST(const std::vector<double> &list, const std::string &picture, QWidget *parent)
{
    return listDialog(NumberKind{parsePicture(picture)}, list, parent);
}

std::vector<std::string> ITEM_LIST(const std::vector<std::string> &list, const std::string &picture,
                                   QWidget *parent)
{
    return listDialog(textKind(picture, list), list, parent);
}

} // namespace core::ui
