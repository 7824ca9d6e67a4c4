// The list form of the header data for small screens (BROWSERECORD): rows of label and value,
// the value cell edited in place (EDITRECORD, EDITCOL), each entry checked by its field's rule
// in control mode before it is taken (CHKEDIT).
#include "database/ui/headerform.h"

#include "core/dbfaccess.h"
#include "core/dictionary.h"
#include "core/global.h"
#include "core/globals.h"
#include "core/prompt.h"
#include "core/ui/ansi_text.h"
#include "core/ui/help_topic.h"
#include "core/ui/picture_edit.h"
#include "database/releve_layout.h"
#include "database/releve_save.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace database::ui
{

namespace
{

// Column 0 holds the mark, column 1 the label and column 2 the value. CHKEDIT ignores changes
// outside this column, so moving the value means changing this constant together with the headers
// and widths set in the constructor.
constexpr int kValueColumn = 2;

// The whole remarks text in a dialog of its own ("Edit_Record_Remarks").
std::optional<std::string> editRemarks(QWidget *parent, const std::string &text)
{
    QDialog dialog(parent);
    dialog.setObjectName("Edit_Record_Remarks");
    auto *edit = new QPlainTextEdit(core::ui::fromAnsi(xbase::RTrim(text)));
    edit->setObjectName("101");
    auto *ok = new QPushButton("&OK");
    ok->setObjectName("1");
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(edit);
    layout->addWidget(ok);
    // An empty result means that the dialog was cancelled or that toAnsi gave no text; EDITRECORD
    // stores nothing in either case.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return core::ui::toAnsi(edit->toPlainText());
}

// The table shows order_, a list of one-based field numbers: row r edits field order_[r], whose
// layout and value sit at index field - 1. If order_[2] is 7, row 2 shows fields_[6] and
// values_[6]. values_ takes the entries and loaded_ stands for the data as read; the difference
// between them decides whether a save is asked for.
class ListForm : public QDialog
{
  public:
    // Members initialise in the order they are declared, so values_ reads the parameter before
    // loaded_ moves it away. Swapping the two declarations would leave values_ reading a
    // moved-from array.
    ListForm(std::vector<int> order, xbase::Array values, bool lNew, bool readOnly)
        : QDialog(QApplication::activeWindow()), order_(std::move(order)), values_(values),
          loaded_(std::move(values)), new_(lNew), readOnly_(readOnly)
    {
        const core::GLOBAL *g = core::OGLOBAL();
        const int height = g ? g->nWinHeigth : 0;
        // The bounds are exclusive: a height of 768 gives "edit_record_700", exactly 700 gives
        // "edit_record_500", and 0, used when there is no GLOBAL, gives "edit_record_300".
        setObjectName(height > 700 ? "edit_record_700" : height > 500 ? "edit_record_500" : "edit_record_300");
        fields_ = headerLayout();
        // Field numbers outside the layout are dropped, since later code indexes fields_ with
        // field - 1 unchecked. With 40 fields, 0 and 41 go. This must come before the table is
        // made, because its row count is taken from order_.
        order_.erase(std::remove_if(order_.begin(), order_.end(),
                                    [&](int f) { return f < 1 || f > int(fields_.size()); }),
                     order_.end());
        table_ = new QTableWidget(int(order_.size()), 3);
        table_->setObjectName("101");
        table_->setHorizontalHeaderLabels({"", "Description", "Value"});
        table_->setColumnWidth(0, 15);
        table_->setColumnWidth(1, 200);
        table_->setColumnWidth(2, 260);
        table_->setSelectionMode(QAbstractItemView::SingleSelection);
        // With the triggers off, editing starts through EDITRECORD alone, which can send the
        // remarks to their own dialog. A double click in any column edits the value of that row.
        table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
        count_ = new QLabel;
        count_->setObjectName("1002");
        confirm_ = new QCheckBox("C&onfirm saving");
        confirm_->setObjectName("104");
        confirm_->setChecked(true);
        next_ = button("&Next >>", "102");
        previous_ = button("<< &Previous", "103");
        auto *save = button("&Save", "1001");
        auto *close = button("&Close", "2");
        auto *help = button("&Help", "998");
        save->setEnabled(!readOnly);
        connect(next_, &QPushButton::clicked, this, [this] { step(1); });
        connect(previous_, &QPushButton::clicked, this, [this] { step(-1); });
        connect(save, &QPushButton::clicked, this, [this] {
            if (saveValues()) accept();
        });
        connect(close, &QPushButton::clicked, this, [this] { closeForm(); });
        connect(help, &QPushButton::clicked, this, [] { core::ui::MYHELPTOPIC(20); });
        connect(table_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { EDITRECORD(row); });
        // itemChanged also fires when code sets a text, so fill, refuse and store block the
        // table's signals while they write.
        connect(table_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) { CHKEDIT(item); });
        connect(table_, &QTableWidget::currentCellChanged, this, [this](int row) {
            count_->setText(QString("%1/%2").arg(row + 1).arg(table_->rowCount()));
        });
        auto *buttons = new QHBoxLayout;
        for (QWidget *w : std::initializer_list<QWidget *>{confirm_, previous_, next_, save, close, help})
            buttons->addWidget(w);
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(table_);
        layout->addWidget(count_);
        layout->addLayout(buttons);
        // This comes last because fill writes to the table, the counter, the check box and both
        // step buttons, which must exist by then.
        fill();
        setCaption();
    }

    bool saved() const { return saved_; }

    // Starts editing a row's value: the remarks in their own dialog, any other field in the cell.
    void EDITRECORD(int row)
    {
        if (readOnly_ || row < 0 || row >= int(order_.size())) return;
        const int field = order_[size_t(row)];
        if (field == kRemarksField) {
            // The text goes straight to store, which blocks the table's signals, so CHKEDIT does
            // not run for it.
            if (auto text = editRemarks(this, values_[size_t(field - 1)].str()))
                store(row, xbase::Value::character(*text));
            return;
        }
        table_->setCurrentCell(row, kValueColumn);
        table_->editItem(table_->item(row, kValueColumn));
    }

  protected:
    // Qt calls reject for the Escape key, so the question about unsaved data is asked there too.
    // closeForm ends with QDialog::reject, as calling this override would recurse.
    void reject() override { closeForm(); }

  private:
    QPushButton *button(const char *text, const char *id)
    {
        auto *b = new QPushButton(text);
        b->setObjectName(id);
        // Otherwise the Enter key in the dialog could press one of the buttons.
        b->setAutoDefault(false);
        return b;
    }

    QString shown(int field) const
    {
        const xbase::Value &v = values_[size_t(field - 1)];
        // Numbers are formatted, strings lose their trailing blanks, and a value of another type
        // shows as an empty cell.
        if (v.isNumber()) return core::ui::numberText(v.num());
        return v.isString() ? core::ui::fromAnsi(xbase::RTrim(v.str())) : QString();
    }

    void fill()
    {
        const core::GLOBAL *g = core::OGLOBAL();
        QSignalBlocker block(table_);
        for (size_t r = 0; r < order_.size(); ++r) {
            const int field = order_[r];
            // The dictionary may be absent or shorter than the layout; the row then has no mark.
            const core::DictRow *row =
                g && size_t(field) <= g->aDictHab.size() ? &g->aDictHab[size_t(field - 1)] : nullptr;
            const int list = row ? int(core::dictNumber(*row, core::kDicList)) : 0;
            auto *mark = new QTableWidgetItem(list != 0 ? "…" : "");
            mark->setFlags(Qt::ItemIsEnabled);
            auto *label = new QTableWidgetItem(core::ui::fromAnsi(fields_[size_t(field - 1)].label));
            label->setFlags(Qt::ItemIsEnabled);
            auto *value = new QTableWidgetItem(shown(field));
            value->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | (readOnly_ ? Qt::NoItemFlags : Qt::ItemIsEditable));
            table_->setItem(int(r), 0, mark);
            table_->setItem(int(r), 1, label);
            table_->setItem(int(r), kValueColumn, value);
        }
        count_->setText(QString("%1/%2").arg(order_.empty() ? 0 : 1).arg(order_.size()));
        // The box can be changed for an existing, editable releve alone. While disabled it keeps
        // its tick, and step still reads it.
        const bool existing = !new_ && !readOnly_;
        confirm_->setEnabled(existing);
        const Neighbours around = new_ ? Neighbours{} : releveNeighbours();
        next_->setEnabled(around.next);
        previous_->setEnabled(around.previous);
    }

    void setCaption()
    {
        const std::string caption = editCaption(); // "Edit releve <n>"
        // For a read-only form the first four characters, "Edit", are replaced: "Edit releve 12"
        // becomes "View releve 12". The caption must have at least four characters, or substr
        // throws.
        setWindowTitle(QString::fromStdString(new_ ? std::string("Add a new releve")
                                                   : readOnly_ ? "View" + caption.substr(4) : caption));
    }

    // The typed value of a row, checked by its field's rule in control mode; refused: the
    // cell shows the value held before.
    void CHKEDIT(QTableWidgetItem *item)
    {
        if (item->column() != kValueColumn) return;
        const int row = item->row();
        const int field = order_[size_t(row)];
        const FieldLayout &f = fields_[size_t(field - 1)];
        xbase::Value value;
        if (f.type == 'N' || f.type == 'F') {
            const auto number = core::ui::numberOf(item->text());
            if (!number) return refuse(row);
            value = xbase::Value::number(*number);
        } else {
            const auto text = core::ui::acceptAnsi(item->text());
            if (!text) return refuse(row);
            // Text is padded to the field width but not cut: with width 10, 7 characters become
            // 10, while 12 stay 12.
            value = xbase::Value::character(xbase::PadR(*text, std::max(f.width, int(text->size()))));
        }
        // The rule works on this control, and control.value() is what gets stored, so a change the
        // rule makes to it is kept.
        ValueControl control(value);
        EditContext context;
        context.mode = EditMode::Control;
        context.control = &control;
        context.values = &values_;
        context.fields = fields_;
        const core::GLOBAL *g = core::OGLOBAL();
        const core::DictRow *dict = g && size_t(field) <= g->aDictHab.size() ? &g->aDictHab[size_t(field - 1)] : nullptr;
        if (dict && dict->size() > core::kDicEval && (*dict)[core::kDicEval].isBlock()) {
            // The scope must live while the block is evaluated, as the context reaches the rule
            // through it and not as an argument.
            EditScope scope(context);
            if (!(*dict)[core::kDicEval].blockRef()->eval({}, nullptr).logical()) return refuse(row);
        }
        store(row, control.value());
    }

    // values_ has not been touched yet, so shown gives the earlier entry. Unblocked, setText would
    // send the restored text through CHKEDIT again.
    void refuse(int row)
    {
        QSignalBlocker block(table_);
        table_->item(row, kValueColumn)->setText(shown(order_[size_t(row)]));
    }

    void store(int row, const xbase::Value &value)
    {
        const int field = order_[size_t(row)];
        values_[size_t(field - 1)] = value;
        QSignalBlocker block(table_);
        // The cell is rewritten from the stored value, so it shows the form that was kept and not
        // the typing.
        table_->item(row, kValueColumn)->setText(shown(field));
    }

    bool changed() const { return !EQUAL(values_, loaded_); }

    // On failure nothing here changes, and the entries stay for another try. On success the form
    // goes on as one for an existing releve: the data is read again, which makes it the new base
    // for changed, and the buttons and caption follow new_.
    bool saveValues()
    {
        if (!SAVERECORD(values_, loaded_, new_, false)) return false;
        saved_ = true;
        new_ = false;
        values_ = loaded_ = GETHABDATA(false);
        fill();
        setCaption();
        return true;
    }

    void step(int direction)
    {
        // With the box unticked, changes are saved without a question. With it ticked, "no" drops
        // them and moves on. A failed save stays on the current releve.
        if (changed() && !readOnly_ &&
            (!confirm_->isChecked() || core::prompt().yesNo("Data has changed. Save ?")))
            if (!saveValues()) return;
        stepReleve(direction);
        values_ = loaded_ = GETHABDATA(false);
        fill();
        setCaption();
    }

    void closeForm()
    {
        // A save that fails keeps the form open with the entry.
        if (changed() && !readOnly_ && core::prompt().yesNo("Data has changed. Save ?") && !saveValues()) return;
        QDialog::reject();
    }

    std::vector<int> order_;
    std::vector<FieldLayout> fields_;
    xbase::Array values_;
    xbase::Array loaded_;
    bool new_;
    bool readOnly_;
    bool saved_ = false;
    QTableWidget *table_ = nullptr;
    QLabel *count_ = nullptr;
    QCheckBox *confirm_ = nullptr;
    QPushButton *next_ = nullptr;
    QPushButton *previous_ = nullptr;
};

} // namespace

} // namespace database::ui

namespace database
{

bool BROWSERECORD(const std::vector<int> &aForm, xbase::Array values, bool lNew, bool lReadOnly)
{
    ui::ListForm form(aForm, std::move(values), lNew, lReadOnly);
    form.exec();
    // The views are refreshed however the form was closed, since stepping may have moved to
    // another releve or saved one. For the same reason saved() can be true after a plain Close.
    refreshReleveViews();
    return form.saved();
}

} // namespace database
