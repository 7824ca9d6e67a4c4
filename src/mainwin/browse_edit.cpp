// Table editing of header cells: the field rule check (VALIDATE), the cell editor over the
// one picture editor, and the write of an accepted value under the header table's file lock.
// A value is written only when the rule accepts it on leaving the cell; a rejected value puts
// the old one back and the table is not touched.
#include <QAction>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>

#include "core/dbfaccess.h"
#include "core/dictionary.h"
#include "core/global.h"
#include "core/globals.h"
#include "core/prompt.h"
#include "core/ui/ansi_text.h"
#include "core/ui/pick_list.h"
#include "core/ui/picture_edit.h"
#include "database/validators.h"
#include "mainwin/browse.h"
#include "mainwin/browse_model.h"
#include "mainwin/browse_ops.h"
#include "mainwin/browse_window.h"
#include "mainwin/toolbar.h"
#include "platform/codepage.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"

namespace mainwin
{

namespace
{

QLineEdit *checkedEdit = nullptr;

// Converts the texts of a value between the table's OEM and the window's ANSI form.
xbase::Value converted(const xbase::Value &v, bool toOem)
{
    if (!v.isString()) return v;
    return xbase::Value::character(toOem ? platform::AnsiToOem(v.str()) : platform::OemToAnsi(v.str()));
}

class BrowseDelegate : public QStyledItemDelegate
{
  public:
    BrowseDelegate(BrowseModel &model, QObject *parent) : QStyledItemDelegate(parent), model_(model) {}

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        const BrowseColumn *column = columnOf(index);
        // The remarks open their own dialog; the relevé number is never edited here.
        if (!column || column->field == core::kRemarksField) return nullptr;
        auto *edit = new core::ui::PictureEdit(column->picture, column->type, column->width, column->decimals, parent);
        edit->setObjectName(QString::fromStdString(column->name));
        if (column->list != 0) {
            const int list = column->list;
            QAction *pick = edit->addAction(bitmapIcon("_popup"), QLineEdit::TrailingPosition);
            QObject::connect(pick, &QAction::triggered, edit, [edit, list] { core::ui::BUTTONCLICK(list, edit); });
        }
        return edit;
    }

    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        auto *edit = qobject_cast<core::ui::PictureEdit *>(editor);
        if (!edit) return;
        edit->setValue(converted(model_.cellValue(index), false));
        edit->setProperty("previous", edit->text());
    }

    void setModelData(QWidget *editor, QAbstractItemModel *, const QModelIndex &index) const override
    {
        auto *edit = qobject_cast<core::ui::PictureEdit *>(editor);
        const BrowseColumn *column = columnOf(index);
        if (!edit || !column) return;
        if (edit->text() == edit->property("previous").toString()) return; // nothing changed
        // The rule reads and fills the record the row shows, whatever moved "hab" meanwhile.
        if (!model_.holdRow(index.row())) return;
        xbase::Value value;
        if (!VALIDATE(column->field, edit, value)) return;
        model_.setData(index, QVariant::fromValue(converted(value, true)), Qt::EditRole);
    }

  private:
    const BrowseColumn *columnOf(const QModelIndex &index) const
    {
        const auto &columns = model_.columns();
        if (!index.isValid() || size_t(index.column()) >= columns.size()) return nullptr;
        const BrowseColumn &c = columns[size_t(index.column())];
        return c.kind == BrowseColumn::Kind::Field ? &c : nullptr;
    }
    BrowseModel &model_;
};

} // namespace

QLineEdit *ruleEdit()
{
    return checkedEdit;
}

namespace
{

// The cell's editor as the field rules see it (control mode): its value, and where a rule
// that completes the value puts it back.
class CellControl : public database::EditControl
{
  public:
    explicit CellControl(QLineEdit *edit) : edit_(edit), picture_(qobject_cast<core::ui::PictureEdit *>(edit))
    {
    }
    xbase::Value value() const override { return held().value_or(xbase::Value()); }
    void setValue(const xbase::Value &value) override
    {
        if (picture_)
            picture_->setValue(value);
        else if (edit_)
            edit_->setText(
                core::ui::fromAnsi(value.isString() ? xbase::RTrim(value.str()) : xbase::cValToChar(value)));
    }
    // The value the editor holds; nothing for a text the table's code page cannot take.
    std::optional<xbase::Value> held() const
    {
        if (picture_) return picture_->value();
        if (!edit_) return std::nullopt;
        const auto text = core::ui::toAnsi(edit_->text());
        if (!text) return std::nullopt;
        return xbase::Value::character(*text);
    }

  private:
    QLineEdit *edit_;
    core::ui::PictureEdit *picture_;
};

} // namespace

bool VALIDATE(int nField, QLineEdit *edit, xbase::Value &xValue)
{
    const core::GLOBAL *global = core::OGLOBAL();
    const QString previous = edit ? edit->property("previous").toString() : QString();
    CellControl control(edit);
    xbase::BlockRef rule;
    if (global && nField >= 1 && size_t(nField) <= global->aDictHab.size()) {
        const xbase::Value &cell = core::dictCell(global->aDictHab[size_t(nField - 1)], core::kDicEval);
        if (cell.isBlock()) rule = cell.blockRef();
    }
    bool accepted = true;
    if (rule) {
        QLineEdit *outer = checkedEdit;
        checkedEdit = edit;
        // The rule checks the one cell against the stored record of the row's relevé, on which
        // "hab" stands: the fillers of other fields write into that record.
        database::HabReleveStore stored;
        database::EditContext context;
        context.mode = database::EditMode::Control;
        context.control = &control;
        context.stored = &stored;
        try {
            database::EditScope scope(context);
            const xbase::Value result = rule->eval({}, core::workspace().find("hab"));
            accepted = !result.isLogical() || result.logical();
        } catch (const xbase::Error &e) {
            core::prompt().alert(e.what());
            accepted = false;
        }
        checkedEdit = outer;
    }
    const auto value = accepted ? control.held() : std::nullopt;
    if (!value) {
        // The old value goes back into the cell.
        if (edit) edit->setText(previous);
        return false;
    }
    xValue = *value;
    return true;
}

void BROWSE::installEditor()
{
    if (!window_ || !model_) return;
    // One each: a delegate's signals go to every view it serves.
    window_->view()->setItemDelegate(new BrowseDelegate(*model_, window_->view()));
    window_->view()->frozenView()->setItemDelegate(new BrowseDelegate(*model_, window_->view()->frozenView()));
}

bool BROWSE::writeCell(const BrowseColumn &column, const xbase::Value &value)
{
    xbase::WorkArea *hab = core::workspace().find("hab");
    if (!hab || hab->eof()) return false;
    // NETLOCK asks its retry question; a refused lock writes nothing.
    if (!core::NETLOCK(*hab, core::kLockFile)) return false;
    const auto failed = core::MYHANDLER([&] { hab->replace(column.name, value); });
    core::MYHANDLER([&] { hab->unlock(); });
    if (failed) {
        core::prompt().alert(failed->what());
        return false;
    }
    recordChange();
    // The record may stand at another row now; the view follows once the editor is gone.
    if (window_) QTimer::singleShot(0, window_, [w = window_] { w->followRecord(); });
    return true;
}

} // namespace mainwin
