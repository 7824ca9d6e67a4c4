// The value dialogs of the query builder: "Range_of_items" (DefineRange) and
// "List_of_items" (DefineList, with LoadFile), each over one field the user chose, with the
// field's edit picture; a list value must pass the field's own rule before it is taken.
#include "mainwin/query_dialogs.h"
#include "mainwin/query_dialogs_parts.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QToolButton>

#include "core/access.h"
#include "core/dictionary.h"
#include "core/global.h"
#include "core/globals.h"
#include "core/prompt.h"
#include "core/ui/ansi_text.h"
#include "core/ui/dialog_parts.h"
#include "core/ui/help_topic.h"
#include "core/ui/pick_list.h"
#include "core/ui/picture_edit.h"
#include "mainwin/frame_action.h"
#include "mainwin/toolbar.h"
#include "platform/ascii.h"
#include "platform/codepage.h"
#include "xbase/runtime.h"

namespace mainwin
{

namespace query_ui
{

// Turns one dictionary row into the form the dialogs use. Any page other than 1 reads the species
// fields. A number outside the rows gives nothing, which is also how pageLayout finds the end.
std::optional<QueryField> queryField(int nField, int nPage)
{
    const core::GLOBAL *g = core::OGLOBAL();
    if (!g) return std::nullopt;
    const std::vector<core::DictRow> &rows = nPage == 1 ? g->aComHabFlds : g->aComAbuFlds;
    // The lower bound is tested first, because a negative number cast to size_t would become a
    // huge index.
    if (nField < 1 || size_t(nField) > rows.size()) return std::nullopt;
    const core::DictRow &row = rows[size_t(nField - 1)];
    QueryField f;
    f.name = xbase::AllTrim(core::dictText(row, core::kDicName));
    const std::string type = xbase::AllTrim(core::dictText(row, core::kDicType));
    // Only the first letter counts, in upper case; a blank type is treated as text.
    f.type = type.empty() ? 'C' : platform::asciiUpper(type)[0];
    f.width = int(core::dictNumber(row, core::kDicLen));
    f.decimals = int(core::dictNumber(row, core::kDicDec));
    f.picture = xbase::AllTrim(core::dictText(row, core::kDicPict));
    f.label = xbase::RTrim(platform::OemToAnsi(core::dictText(row, core::kDicDesc)));
    f.list = int(core::dictNumber(row, core::kDicList));
    // Anything that is not a block leaves the rule nil, so DefineList needs only isBlock() to know
    // whether there is something to check.
    if (const xbase::Value &rule = core::dictCell(row, core::kDicEval); rule.isBlock()) f.rule = rule;
    return f;
}

std::vector<database::FieldLayout> pageLayout(int nPage)
{
    std::vector<database::FieldLayout> fields;
    // Asks for fields 1, 2, 3 and so on until one is missing, so entry n - 1 is field n. The query
    // dialog's combo boxes rely on that order. Without a GLOBAL the result is empty.
    for (int n = 1;; ++n) {
        const auto f = queryField(n, nPage);
        if (!f) break;
        fields.push_back({f->name, f->type, f->width, f->decimals, f->label});
    }
    return fields;
}

int basicSpeciesFields()
{
    // Without a FLORA the list is taken to have layers. The result is the offset of the species
    // page: with 4 its first item is field 5, with 3 it is field 4.
    const core::FloraPort *flora = core::OFLORA();
    return !flora || flora->lIsLayer() ? 4 : 3;
}

void onClick(QAbstractButton *button, QObject *context, std::function<void()> action)
{
    // The closure owns the action, and the connection ends with `context`. Actions that capture
    // locals by reference therefore need a context that does not outlive those locals, such as the
    // dialog itself.
    QObject::connect(button, &QAbstractButton::clicked, context, [action = std::move(action)] { runAction(action); });
}

namespace
{

bool isNumber(char type)
{
    return type == 'N' || type == 'F';
}

// The empty value an entry starts with: 0, an empty date, or blanks of the field's width.
xbase::Value blankValue(const QueryField &f)
{
    if (isNumber(f.type)) return xbase::Value::number(0, f.width, f.decimals);
    if (f.type == 'D') return xbase::Value::date({});
    // A negative width would turn into an enormous size_t, so it is raised to 0 first.
    return xbase::Value::character(std::string(size_t(std::max(f.width, 0)), ' '));
}

// The entry's value as the field holds it: texts padded to the field's width.
std::optional<xbase::Value> heldValue(const core::ui::PictureEdit &edit, const QueryField &f)
{
    auto value = edit.value();
    // Pads but never cuts: with width 6, "ABC" becomes "ABC" plus three blanks, while a text of 8
    // characters keeps all 8. An entry without a valid value stays empty for the caller to handle.
    if (value && value->isString()) *value = xbase::Value::character(xbase::PadR(value->str(), std::max(f.width, int(value->str().size()))));
    return value;
}

core::ui::PictureEdit *valueEdit(QDialog &dialog, const QueryField &f, const char *id)
{
    // The dialog is the parent and deletes the entry, so callers keep a plain pointer.
    auto *edit = new core::ui::PictureEdit(f.picture, f.type, f.width, f.decimals, &dialog);
    edit->setObjectName(id);
    edit->setValue(blankValue(f));
    return edit;
}

QWidget *dialogParent(const QUERY &query)
{
    // Prefers the open query dialog, so the value dialog is modal on top of it.
    return query.oDlg ? static_cast<QWidget *>(query.oDlg) : QApplication::activeWindow();
}

// The value entry as the field's rule sees it (control mode): what it holds, and where a
// rule that completes the value (zeros on the left, say) puts it back.
class EntryControl : public database::EditControl
{
  public:
    // Keeps references only, so the entry and the field must outlive it; DefineList creates one
    // for each check.
    EntryControl(core::ui::PictureEdit &edit, const QueryField &f) : edit_(edit), field_(f) {}
    // An entry that cannot hold its text shows the rule a nil value rather than an error.
    xbase::Value value() const override { return heldValue(edit_, field_).value_or(xbase::Value()); }
    void setValue(const xbase::Value &value) override { edit_.setValue(value); }

  private:
    core::ui::PictureEdit &edit_;
    const QueryField &field_;
};

// DefineList reads the result from these bytes and not from the displayed text, so a value is not
// converted to Unicode and back.
constexpr int kItemBytes = Qt::UserRole; // an item's value as ANSI bytes

void addItem(QListWidget &list, const std::string &ansi)
{
    auto *item = new QListWidgetItem(core::ui::fromAnsi(ansi), &list);
    item->setData(kItemBytes, QByteArray(ansi.data(), qsizetype(ansi.size())));
    // The newest item becomes the current one, which is also the one Remove takes out.
    list.setCurrentItem(item);
}

} // namespace

} // namespace query_ui

using namespace query_ui;

// Asks for a lower and an upper limit and returns them as the field holds them, with texts in the
// table's code page. Nothing is returned for an unknown field, a cancelled dialog or an empty
// upper limit.
std::optional<std::pair<xbase::Value, xbase::Value>> QUERY::DefineRange(int nField, int nPage)
{
    const auto f = queryField(nField, nPage);
    if (!f) return std::nullopt;
    QDialog dialog(dialogParent(*this));
    dialog.setObjectName("Range_of_items");
    dialog.setWindowTitle(core::ui::fromAnsi("Define range for: " + f->label));
    core::ui::PictureEdit *lower = valueEdit(dialog, *f, "101");
    core::ui::PictureEdit *upper = valueEdit(dialog, *f, "102");
    auto *grid = new QGridLayout(&dialog);
    auto *lowerLabel = new QLabel("Lower limit", &dialog);
    auto *upperLabel = new QLabel("Upper limit", &dialog);
    lowerLabel->setBuddy(lower);
    upperLabel->setBuddy(upper);
    grid->addWidget(lowerLabel, 0, 0);
    grid->addWidget(lower, 0, 1);
    grid->addWidget(upperLabel, 1, 0);
    grid->addWidget(upper, 1, 1);
    QPushButton *ok = nullptr;
    grid->addLayout(core::ui::closingButtons(dialog, "&OK", ok), 2, 0, 1, 2);
    dialog.setMinimumWidth(360);

    std::pair<xbase::Value, xbase::Value> range;
    // The limits are stored only when both are valid, and accept() comes last, so an accepted
    // dialog always has a complete range.
    QObject::connect(ok, &QPushButton::clicked, &dialog, [&] {
        // A value the entry cannot hold (an invalid date, a character outside the code page)
        // keeps the dialog open on that entry.
        const auto low = heldValue(*lower, *f);
        if (!low) return lower->setFocus();
        const auto high = heldValue(*upper, *f);
        if (!high) return upper->setFocus();
        range = {*low, *high};
        dialog.accept();
    });
    // Only the upper limit has to be filled in. A numeric range left at 0 below and set to 25
    // above is returned as 0 to 25.
    if (dialog.exec() != QDialog::Accepted || xbase::Empty(range.second)) return std::nullopt;
    // Texts are compared with the table's bytes.
    for (xbase::Value *limit : {&range.first, &range.second})
        if (limit->isString()) *limit = xbase::Value::character(platform::AnsiToOem(limit->str()));
    return range;
}

// Collects values in a list box and returns them as texts in the table's code page, whatever the
// field's type. Accepting an empty list gives an empty array, which differs from the nothing
// returned on cancel.
std::optional<xbase::Array> QUERY::DefineList(int nField, int nPage)
{
    const auto f = queryField(nField, nPage);
    if (!f) return std::nullopt;
    QDialog dialog(dialogParent(*this));
    dialog.setObjectName("List_of_items");
    dialog.setWindowTitle(core::ui::fromAnsi("Create list for: " + f->label));
    core::ui::PictureEdit *value = valueEdit(dialog, *f, "101");
    auto *valueLabel = new QLabel("Value", &dialog);
    valueLabel->setBuddy(value);
    auto *popup = new QToolButton(&dialog);
    popup->setObjectName("105");
    popup->setIcon(bitmapIcon("DocSmal"));
    popup->setToolTip("Popup list");
    // The button works for positive list numbers and for the two special numbers -1 and -3; others
    // have no popup here.
    popup->setEnabled(f->list > 0 || f->list == -1 || f->list == -3);
    auto *add = core::ui::namedButton(&dialog, "102", "&Add >>");
    auto *remove = core::ui::namedButton(&dialog, "103", "&Remove <<");
    auto *list = new QListWidget(&dialog);
    list->setObjectName("104");
    auto *load = core::ui::namedButton(&dialog, "106", "&Load");
    load->setToolTip("Load list from file");
    auto *exact = new QCheckBox("Exact match", &dialog);
    exact->setObjectName("107");
    // The choice concerns trailing blanks, which only texts have.
    exact->setEnabled(f->type == 'C');
    auto *help = core::ui::namedButton(&dialog, "998", "&Help");

    auto *grid = new QGridLayout(&dialog);
    auto *entry = new QHBoxLayout;
    entry->addWidget(value, 1);
    entry->addWidget(popup);
    grid->addWidget(valueLabel, 0, 0);
    grid->addLayout(entry, 1, 0);
    grid->addWidget(add, 2, 0);
    grid->addWidget(remove, 3, 0);
    grid->addWidget(load, 4, 0);
    grid->addWidget(exact, 5, 0);
    grid->setRowStretch(6, 1);
    grid->addWidget(list, 0, 1, 7, 1);
    QPushButton *ok = nullptr;
    grid->addLayout(core::ui::closingButtons(dialog, "&OK", ok, {help}), 7, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    dialog.setMinimumSize(480, 300);

    const std::vector<database::FieldLayout> layout = pageLayout(nPage);
    // Remove is usable only while the list has items, so this runs after every change to it.
    auto refresh = [&] { remove->setEnabled(list->count() > 0); };
    refresh();
    onClick(popup, &dialog, [&] { core::ui::BUTTONCLICK(f->list, value); });
    onClick(add, &dialog, [&] {
        // The rule reads and may rewrite the entry through `control`. The scope has to exist while
        // the block is evaluated, since the rule gets no arguments. A false result leaves the
        // value in the entry for correction.
        if (f->rule.isBlock()) {
            EntryControl control(*value, *f);
            database::EditContext context;
            context.mode = database::EditMode::Control;
            context.control = &control;
            context.fields = layout;
            database::EditScope scope(context);
            if (!f->rule.blockRef()->eval({}, nullptr).logical()) return value->setFocus();
        }
        // Read after the rule has run, so that a value the rule completed is the one added.
        const auto held = heldValue(*value, *f);
        if (!held) return value->setFocus();
        const bool empty = xbase::Empty(*held);
        // A blank entry is easily added by accident, so it needs a confirmation; a refusal returns
        // to the entry.
        if (empty && !core::prompt().yesNo("Use empty argument as criterium ?")) return value->setFocus();
        // With width 5, "AB" is stored as "AB" plus three blanks for an exact match and as plain
        // "AB" otherwise. An empty text keeps its blanks too, because trimming would leave nothing
        // to compare. Numbers and dates are stored as text.
        std::string text;
        if (held->isString())
            text = exact->isChecked() || empty ? held->str() : xbase::RTrim(held->str());
        else if (held->isNumber())
            text = core::ui::numberText(held->num()).toStdString();
        else
            text = core::ui::toAnsi(value->text()).value_or(std::string());
        addItem(*list, text);
        value->setValue(blankValue(*f));
        value->setFocus();
        refresh();
    });
    QObject::connect(remove, &QPushButton::clicked, &dialog, [&] {
        // takeItem hands ownership to the caller, hence the delete. Without a current row it
        // returns null, and deleting null does nothing.
        delete list->takeItem(list->currentRow());
        refresh();
    });
    onClick(load, &dialog, [&] {
        LoadFile(*list);
        refresh();
    });
    QObject::connect(help, &QPushButton::clicked, &dialog, [] { core::ui::MYHELPTOPIC(91); });
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    xbase::Array items;
    // The dialog is closed but still exists, so its list can be read. Each value goes from ANSI
    // bytes to the table's code page here, once.
    for (int i = 0; i < list->count(); ++i) {
        const QByteArray bytes = list->item(i)->data(kItemBytes).toByteArray();
        items.push_back(xbase::Value::character(platform::AnsiToOem(std::string(bytes.constData(), size_t(bytes.size())))));
    }
    return items;
}

void LoadFile(QListWidget &oList)
{
    const std::string file = core::prompt().openFile("Load list from file", "All files (*.*) |*.*|", {});
    // A cancelled file choice leaves the list as it was.
    if (file.empty()) return;
    const auto values = readValueListFile(file);
    if (!values) {
        core::prompt().alert("Unable to read " + file);
        return;
    }
    // A table's texts are in its code page; the list holds what the dialog shows.
    const bool table = platform::asciiUpper(file).ends_with(".DBF");
    // Items are appended, so values already in the list stay and duplicates are not removed.
    for (const std::string &v : *values)
        addItem(oList, table ? platform::OemToAnsi(v) : v);
}

} // namespace mainwin
