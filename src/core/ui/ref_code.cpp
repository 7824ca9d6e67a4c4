// "Popup_Qrncodes32": the reference table "ref" in a browse that follows the table's order
// (tag 1 by code, tag 2 the display order), with a button that switches between the two.
#include "core/ui/ref_code.h"

#include "core/dbfaccess.h"
#include "core/global.h"
#include "core/globals.h"
#include "core/prompt.h"
#include "core/ui/dialog_parts.h"
#include "core/ui/help_topic.h"
#include "platform/codepage.h"
#include "platform/paths.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableWidget>
#include <QVBoxLayout>

#include <array>

namespace core::ui
{

namespace
{

// The alias under which pickReference opens and closes the table and AFIELDS looks it up.
constexpr const char *kRefAlias = "ref";

FormReference &formReference()
{
    // One callback for the whole program, empty until setFormReference stores one.
    static FormReference reference;
    return reference;
}

// The caption is what the user sees; the field name goes into the header item's user data, where
// AFIELDS reads it back. The width is in pixels.
struct Column {
    const char *caption;
    const char *field;
    int width;
};
constexpr std::array<Column, 5> kColumns = {{{"Reference", "REFERENCE", 75},
                                             {"Author", "AUTHOR", 150},
                                             {"Year", "YEAR", 50},
                                             {"Title", "TITLE", 185},
                                             {"Published", "PUBLISHED", 285}}};

// A field's value as text: texts as stored, logicals "Yes"/"No", numbers without their
// leading blanks; "" for a field the table lacks.
std::string fieldText(const xbase::WorkArea &area, std::string_view field)
{
    const int index = area.fieldIndex(field);
    if (index < 0) return {};
    const xbase::Value v = area.fieldValue(index);
    if (v.isString()) return v.str();
    if (v.isLogical()) return v.logical() ? "Yes" : "No";
    return xbase::AllTrim(xbase::cValToChar(v));
}

// Keeps the work area's record in step with the highlighted row, so code that reads the table
// while the dialog is open sees that record. The area is only borrowed: it must stay open as long
// as the picker exists.
class RefPicker
{
  public:
    RefPicker(xbase::WorkArea &ref, QWidget *parent);
    // The record chosen.
    std::optional<uint32_t> run();

  private:
    void load();
    void changeOrder();
    void follow();
    void choose();
    uint32_t highlighted() const;

    xbase::WorkArea &ref_;
    QDialog dialog_;
    QTableWidget *browse_;
    std::optional<uint32_t> chosen_;
};

RefPicker::RefPicker(xbase::WorkArea &ref, QWidget *parent) : ref_(ref), dialog_(parent)
{
    dialog_.setObjectName("Popup_Qrncodes32");
    dialog_.setWindowTitle("Select a biblio reference code");
    browse_ = new QTableWidget(0, int(kColumns.size()), &dialog_);
    browse_->setObjectName("101");
    for (size_t c = 0; c < kColumns.size(); ++c) {
        auto *header = new QTableWidgetItem(kColumns[c].caption);
        header->setData(Qt::UserRole, QString(kColumns[c].field));
        browse_->setHorizontalHeaderItem(int(c), header);
        browse_->setColumnWidth(int(c), kColumns[c].width);
    }
    browse_->setSelectionBehavior(QAbstractItemView::SelectRows);
    browse_->setSelectionMode(QAbstractItemView::SingleSelection);
    browse_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    browse_->verticalHeader()->hide();

    auto *layout = new QVBoxLayout(&dialog_);
    layout->addWidget(browse_, 1);
    auto *buttons = new QHBoxLayout;
    QPushButton *ok = namedButton(&dialog_, "1", "&OK");
    QPushButton *order = namedButton(&dialog_, "102", "C&hange order");
    QPushButton *cancel = namedButton(&dialog_, "2", "&Cancel");
    QPushButton *help = namedButton(&dialog_, "998", "&Help");
    buttons->addStretch();
    for (QPushButton *b : {ok, order, cancel, help})
        buttons->addWidget(b);
    layout->addLayout(buttons);
    dialog_.resize(800, 420);

    QObject::connect(ok, &QPushButton::clicked, &dialog_, [this] { choose(); });
    QObject::connect(order, &QPushButton::clicked, &dialog_, [this] { changeOrder(); });
    QObject::connect(cancel, &QPushButton::clicked, &dialog_, &QDialog::reject);
    QObject::connect(help, &QPushButton::clicked, &dialog_, [] { MYHELPTOPIC(84); });
    QObject::connect(browse_, &QTableWidget::cellDoubleClicked, &dialog_, [this] { choose(); });
    // The first fill runs before currentCellChanged is connected; load calls follow itself, so the
    // table still ends up on the highlighted record.
    load();
    QObject::connect(browse_, &QTableWidget::currentCellChanged, &dialog_, [this] { follow(); });
    browse_->setFocus();
}

std::optional<uint32_t> RefPicker::run()
{
    // Both Cancel and closing the window end here without a choice. An accepted dialog has its
    // record in chosen_, because choose sets it before accepting.
    if (dialog_.exec() != QDialog::Accepted) return std::nullopt;
    return chosen_;
}

// Fills the browse in the table's current order and highlights the current record, or the
// first row when the table stands at its end.
void RefPicker::load()
{
    // Noted before goTop moves the table. 0 matches no record, since record numbers start at 1,
    // and so leaves the first row highlighted.
    const uint32_t current = ref_.eof() ? 0 : ref_.recNo();
    // Clearing the rows and setting the current cell would otherwise fire currentCellChanged and
    // send the table to rows that are only passed through.
    const QSignalBlocker quiet(browse_);
    browse_->setRowCount(0);
    int currentRow = 0;
    ref_.goTop();
    for (int row = 0; !ref_.eof(); ++row, ref_.skip()) {
        browse_->insertRow(row);
        for (size_t c = 0; c < kColumns.size(); ++c) {
            auto *item =
                new QTableWidgetItem(platform::oemToUtf8(trimRight(fieldText(ref_, kColumns[c].field))));
            // The record number ties a row to its record; the row number cannot, as it changes
            // with the order.
            item->setData(Qt::UserRole, ref_.recNo());
            browse_->setItem(row, int(c), item);
        }
        if (ref_.recNo() == current) currentRow = row;
    }
    if (browse_->rowCount() > 0) {
        browse_->setCurrentCell(currentRow, 0);
        browse_->scrollToItem(browse_->item(currentRow, 0), QAbstractItemView::PositionAtCenter);
    }
    // The loop has left the table at its end, so it is put back on the highlighted record. In an
    // empty table nothing is highlighted and it stays there.
    follow();
}

uint32_t RefPicker::highlighted() const
{
    // Without a current row there is no item, and 0 stands for no record. Both follow and choose
    // test for it.
    const QTableWidgetItem *item = browse_->item(browse_->currentRow(), 0);
    return item ? item->data(Qt::UserRole).toUInt() : 0;
}

// The table stands on the highlighted record, as under a browse of the table itself.
void RefPicker::follow()
{
    if (const uint32_t recno = highlighted()) ref_.goTo(recno);
}

void RefPicker::changeOrder()
{
    // With fewer than two orders there is nothing to switch to.
    if (ref_.orderCount() < 2) return;
    // load highlights the record the table stands on, so this step keeps the user's record across
    // the switch: record 7 may move from row 3 to row 12 and is still the highlighted one.
    follow();
    ref_.setOrder(ref_.order() == 1 ? 2 : 1);
    load();
}

void RefPicker::choose()
{
    const uint32_t recno = highlighted();
    // With no row highlighted the dialog stays open.
    if (!recno) return;
    chosen_ = recno;
    dialog_.accept();
}

// Positions "ref": in code order at the code or the next one after it (the top when none
// follows), then in display order on that record; without a code at the display order's top.
void position(xbase::WorkArea &ref, const std::string &code)
{
    // A code of blanks only becomes empty and is treated like no code at all.
    const std::string key = xbase::RTrim(code);
    bool placed = false;
    if (!key.empty() && ref.orderCount() >= 1) {
        MYHANDLER([&] {
            // The search needs the code order; the display order is set only after the record has
            // been found.
            ref.setOrder(1);
            ref.seek(xbase::Value::character(key), true);
            if (ref.eof()) ref.goTop();
            // Set last, so an error in the search leaves it false and the table goes to its top
            // below.
            placed = true;
        });
    }
    // A table with a single order stays in code order, and one without any in record order.
    if (ref.orderCount() >= 2) ref.setOrder(2);
    if (!placed) ref.goTop();
}

std::optional<std::string> pickReference(const std::string &code, QWidget *parent)
{
    const GLOBAL *global = OGLOBAL();
    // Without the global object the folder is empty.
    const std::string folder = global ? global->DictDir() : std::string();
    const std::string table = platform::resolveFile(folder, "pwrefenc.dbf");
    if (!_OPENDBASE(table, kRefAlias, true, true, true)) {
        prompt().alert("File " + folder + "PWREFENC.DBF could not be opened");
        return std::nullopt;
    }
    // Without its index file the table is shown in record order.
    OPENINDEX(platform::resolveFile(folder, "pwrefenc.cdx"));
    std::optional<std::string> chosen;
    const auto error = MYHANDLER([&] {
        xbase::WorkArea &ref = workspace().area(kRefAlias);
        position(ref, code);
        // The picker is a local of this block, so it is gone before the area it refers to is
        // closed.
        RefPicker picker(ref, parent);
        if (const auto recno = picker.run()) {
            ref.goTo(*recno);
            // The code is the record's first field by position. A text is returned as the field
            // value gives it, without trimming here; other types are converted and trimmed.
            const xbase::Value v = ref.fieldValue(0);
            chosen = v.isString() ? v.str() : xbase::AllTrim(xbase::cValToChar(v));
        }
    });
    // Runs whether or not the block above failed, so the alias does not stay open. It has a
    // handler of its own, and the error is shown only after closing.
    MYHANDLER([] { workspace().close(kRefAlias); });
    if (error) prompt().alert(error->what());
    return chosen;
}

} // namespace

void setFormReference(FormReference reference)
{
    // The stored function is called on later picks, so whoever registers it must remove it before
    // anything it refers to is destroyed.
    formReference() = std::move(reference);
}

std::string REF_CODE(QLineEdit *edit)
{
    // Empty both when no form is registered and when the form has no reference; the picker then
    // opens at the top. The control's own text does not decide the starting record.
    const std::optional<std::string> form = formReference() ? formReference()() : std::nullopt;
    platform::Encoded current = edit ? platform::utf8ToOem(edit->text()) : platform::Encoded{};
    const auto chosen = pickReference(form.value_or(std::string()), edit ? edit->window() : nullptr);
    // The text was converted before the dialog opened. If it has characters the code page lacks,
    // the conversion is not ok and an empty string is returned.
    if (!chosen) return current.ok ? current.bytes : std::string();
    if (edit) {
        // Setting the text from code emits textChanged but not textEdited.
        edit->setText(platform::oemToUtf8(*chosen));
        edit->setFocus();
    }
    return *chosen;
}

std::string REF_CODE(const std::string &value, QWidget *parent)
{
    // The form's reference plays no part here; without a choice the value comes back unchanged.
    return pickReference(value, parent).value_or(value);
}

std::vector<std::string> AFIELDS(const QTableWidget &browse)
{
    // Reads whichever record the table stands on, which is the highlighted one while the picker is
    // open.
    const xbase::WorkArea *ref = workspace().find(kRefAlias);
    if (!ref) return {};
    std::vector<std::string> texts;
    for (int c = 0; c < browse.columnCount(); ++c) {
        if (browse.isColumnHidden(c)) continue;
        const QTableWidgetItem *header = browse.horizontalHeaderItem(c);
        // A column without a header item or field name still adds an entry, so the result has one
        // text per visible column, in column order.
        const std::string field =
            header ? header->data(Qt::UserRole).toString().toStdString() : std::string();
        texts.push_back(fieldText(*ref, field));
    }
    return texts;
}

} // namespace core::ui
