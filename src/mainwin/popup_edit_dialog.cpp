// "Edit_Popups32": the grid (101) of a popup list over PopupEditor, its buttons and the
// cell editors: the picture editor for texts, numbers and dates, a Yes/No choice for
// logicals, written as soon as it is made. Close (2) is the only way out.
#include "mainwin/popup_edit.h"

#include "core/ui/ansi_text.h"
#include "core/ui/dialog_parts.h"
#include "core/ui/help_topic.h"
#include "core/ui/picture_edit.h"
#include "mainwin/browse_model.h"
#include "mainwin/frame.h"
#include "platform/codepage.h"

#include <QAbstractTableModel>
#include <QComboBox>
#include <QDialog>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace mainwin
{

namespace
{

// Puts a PopupEditor on screen: the model answers the view from it, the delegate makes the cell
// editors, and the dialog connects the buttons. An edit runs from setModelData through setData to
// PopupEditor::write, and the repaint then fetches the texts again. The three classes share one
// PopupEditor by reference; OPENMRUPOPUP owns it and keeps it alive longer than the dialog. After
// a button's action the dialog resets the model and chooses the current cell again, since a reset
// loses it.
constexpr int kHelpTopic = 53;
constexpr int kRowHeight = 18;
// Limits only widths worked out from letters; a column with fixed pixels is not cut.
constexpr int kMaxColumnPixels = 500;
constexpr int kSelectorPixels = 14;
const QColor kGrey(239, 239, 239);

// Keeps no copy of the cells: each displayed text is read through the editor, which moves the
// table's record pointer.
class PopupModel : public QAbstractTableModel
{
  public:
    PopupModel(PopupEditor &editor, QObject *parent) : QAbstractTableModel(parent), editor_(editor) {}

    int rowCount(const QModelIndex &parent = {}) const override
    {
        // A valid parent means a cell, and cells of a table have no children.
        return parent.isValid() ? 0 : int(editor_.rowCount());
    }
    int columnCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(editor_.columns().size());
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid()) return {};
        // Not range-checked: the index must come from the present columns, which is why refresh
        // has to follow when they are rebuilt.
        const PopupColumn &column = editor_.columns()[size_t(index.column())];
        switch (role) {
        case Qt::DisplayRole: return core::ui::fromAnsi(editor_.text(size_t(index.row()), size_t(index.column())));
        case Qt::BackgroundRole: return column.grey ? QVariant(kGrey) : QVariant();
        case Qt::TextAlignmentRole:
            return column.type == 'N' ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
        // The edit role gets nothing here, because the delegate reads the typed value from
        // PopupEditor itself.
        default: return {};
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (role != Qt::DisplayRole) return {};
        // The base class would number the rows; an empty text keeps the selector column blank.
        if (orientation == Qt::Vertical) return QString();
        if (section < 0 || size_t(section) >= editor_.columns().size()) return {};
        return core::ui::fromAnsi(editor_.columns()[size_t(section)].header);
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        Qt::ItemFlags f = QAbstractTableModel::flags(index);
        // Without this flag the view would not open a cell editor, whatever its edit triggers.
        if (editor_.editing()) f |= Qt::ItemIsEditable;
        return f;
    }

    // An edited value: a text (ANSI) for text fields, else the value itself.
    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        if (!index.isValid() || role != Qt::EditRole) return false;
        const PopupColumn &column = editor_.columns()[size_t(index.column())];
        xbase::Value v;
        if (column.type == 'L') {
            // The choice arrives as its caption; a text that does not begin with "Yes" is stored
            // as false.
            v = xbase::Value::logical(value.toString().startsWith("Yes"));
        } else if (value.userType() == qMetaTypeId<xbase::Value>()) {
            // The picture editor's result travels inside the QVariant as an xbase::Value, so
            // numbers and dates keep their type.
            v = value.value<xbase::Value>();
        } else {
            const auto text = core::ui::toAnsi(value.toString());
            // A text that cannot be expressed in ANSI is refused before anything is written.
            if (!text) return false;
            v = xbase::Value::character(*text);
        }
        if (!editor_.write(size_t(index.row()), size_t(index.column()), v)) return false;
        // The rows may stand in another order now, never in another number: repaint them
        // all, without a reset that would pull the open cell editor from under the view.
        emit dataChanged(this->index(0, 0), this->index(rowCount() - 1, columnCount() - 1));
        return true;
    }

    // Called after the editor has already changed, so there is nothing to do between begin and
    // end. The view reads rows and columns anew and drops its current cell.
    void refresh()
    {
        beginResetModel();
        endResetModel();
    }

  private:
    PopupEditor &editor_;
};

// Works with the PopupEditor beside the model, since the field type, picture and stored value are
// not among the model's roles.
class PopupDelegate : public QStyledItemDelegate
{
  public:
    PopupDelegate(PopupEditor &editor, QObject *parent) : QStyledItemDelegate(parent), editor_(editor) {}

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        const PopupColumn &c = editor_.columns()[size_t(index.column())];
        if (c.type == 'L') {
            auto *choice = new QComboBox(parent);
            // The order matters: setEditorData selects by position, 0 for true and 1 for false.
            choice->addItems({"Yes", "No"});
            // A choice is written at once.
            QObject::connect(choice, &QComboBox::activated, choice, [this, choice] {
                // The cast is needed because createEditor is const and the signal is not. The
                // signal makes the view call setModelData. activated comes only from a user's
                // pick, so setting the index in setEditorData writes nothing.
                auto *self = const_cast<PopupDelegate *>(this);
                emit self->commitData(choice);
            });
            return choice;
        }
        // Memo fields are edited as plain text.
        const char type = c.type == 'M' ? 'C' : c.type;
        return new core::ui::PictureEdit(c.picture, type, c.width, c.decimals, parent);
    }

    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        const xbase::Value v = editor_.value(size_t(index.row()), size_t(index.column()));
        if (auto *choice = qobject_cast<QComboBox *>(editor)) {
            choice->setCurrentIndex(v.isLogical() && v.logical() ? 0 : 1);
        } else if (auto *edit = qobject_cast<core::ui::PictureEdit *>(editor)) {
            // The table holds OEM text and the field shows ANSI; write converts it back.
            edit->setValue(v.isString() ? xbase::Value::character(platform::OemToAnsi(v.str())) : v);
            // Remembered as the field shows it after applying the picture, so setModelData
            // compares like with like.
            edit->setProperty("previous", edit->text());
        }
    }

    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        if (auto *choice = qobject_cast<QComboBox *>(editor)) {
            model->setData(index, choice->currentText(), Qt::EditRole);
            return;
        }
        auto *edit = qobject_cast<core::ui::PictureEdit *>(editor);
        // Leaving a cell untouched writes nothing, so merely opening an editor does not mark the
        // list as changed.
        if (!edit || edit->text() == edit->property("previous").toString()) return;
        const std::optional<xbase::Value> value = edit->value();
        if (!value) return; // refused: the old value stays
        model->setData(index, QVariant::fromValue(*value), Qt::EditRole);
    }

  private:
    PopupEditor &editor_;
};

class PopupDialog : public QDialog
{
  public:
    PopupDialog(PopupEditor &editor, QWidget *parent) : QDialog(parent), editor_(editor)
    {
        setObjectName("Edit_Popups32");
        setWindowTitle(core::ui::fromAnsi(editor.caption()));
        auto *layout = new QVBoxLayout(this);

        view_ = new QTableView(this);
        view_->setObjectName("101");
        // The view is the parent of both the model and the delegate and deletes them; the setters
        // below do not take ownership.
        model_ = new PopupModel(editor, view_);
        view_->setModel(model_);
        view_->setItemDelegate(new PopupDelegate(editor, view_));
        view_->setSelectionMode(QAbstractItemView::SingleSelection);
        // An editor works cell by cell; a viewer sees the whole record marked.
        view_->setSelectionBehavior(editor.editing() ? QAbstractItemView::SelectItems : QAbstractItemView::SelectRows);
        view_->setEditTriggers(editor.editing() ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                                      QAbstractItemView::AnyKeyPressed
                                                : QAbstractItemView::NoEditTriggers);
        view_->setShowGrid(true);
        view_->setStyleSheet("QTableView { gridline-color: lightgray; }");
        // The record selector: a narrow blank column that marks the current row.
        view_->verticalHeader()->setVisible(true);
        view_->verticalHeader()->setFixedWidth(kSelectorPixels);
        view_->verticalHeader()->setHighlightSections(true);
        view_->horizontalHeader()->setHighlightSections(false);
        view_->verticalHeader()->setDefaultSectionSize(kRowHeight);
        view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        layout->addWidget(view_, 1);
        // Has to follow setModel, since the header has no columns to size before that.
        setColumnWidths();

        const auto button = [this](const char *id, const char *caption, const char *tip = nullptr) {
            QPushButton *b = core::ui::namedButton(this, id, caption);
            // An auto-default button could be pressed by Enter while the user is working in the
            // grid.
            b->setAutoDefault(false);
            if (tip) b->setToolTip(tip);
            return b;
        };
        QPushButton *add = button("102", "&Add ");
        QPushButton *remove = button("103", "&Delete");
        QPushButton *exportList = button("104", "E&xport", "Export list to file");
        QPushButton *import = button("105", "&Import", "Import list from an Access database");
        QPushButton *order = button("106", "Change &order", "Change order of the list");
        QPushButton *close = button("2", "&Close");
        QPushButton *help = button("998", "&Help");
        auto *row = new QHBoxLayout;
        for (QPushButton *b : {add, remove, exportList, import, order, close, help})
            row->addWidget(b);
        layout->addLayout(row);
        // The button states are set once, while the dialog is built.
        add->setEnabled(editor.canAddOrDelete());
        remove->setEnabled(editor.canAddOrDelete());
        import->setEnabled(editor.canImport());
        order->setEnabled(editor.hasSecondOrder());

        connect(add, &QPushButton::clicked, this, [this] {
            editor_.add();
            // add leaves the table at its top, so the grid goes to row 0 and keeps its column.
            refresh(0, currentColumn());
        });
        connect(remove, &QPushButton::clicked, this, [this] {
            const QModelIndex current = view_->currentIndex();
            if (!current.isValid()) return;
            // The same row number now shows the record that followed. After the last of 5 rows is
            // deleted, row 4 is clamped to 3.
            if (editor_.remove(size_t(current.row()))) refresh(current.row(), current.column());
        });
        connect(exportList, &QPushButton::clicked, this, [this] {
            // Taken before the reset in refresh. With no current cell both numbers are -1, which
            // refresh clamps to 0.
            const QModelIndex current = view_->currentIndex();
            editor_.exportList();
            refresh(current.row(), current.column());
        });
        connect(import, &QPushButton::clicked, this, [this] {
            // The result is not needed: even an import that replaced nothing may have rebuilt the
            // rows and columns, so the grid is refreshed either way.
            editor_.importList();
            refresh(0, 0);
        });
        connect(order, &QPushButton::clicked, this, [this] {
            editor_.switchOrder();
            refresh(0, currentColumn());
        });
        connect(close, &QPushButton::clicked, this, [this] {
            // Set before accept, which ends in done and would otherwise be ignored.
            closing_ = true;
            accept();
        });
        connect(help, &QPushButton::clicked, this, [] { core::ui::MYHELPTOPIC(kHelpTopic); });
        refresh(0, 0);
        resize(900, 420);
    }

    // Close is the only way out: Escape and the window's close box do nothing.
    void done(int result) override
    {
        // Escape and the close box reach this through reject while closing_ is still false, so the
        // dialog stays open.
        if (closing_) QDialog::done(result);
    }

  private:
    // The column is -1 when there is no current cell.
    int currentColumn() const { return std::max(0, view_->currentIndex().column()); }

    void refresh(int row, int column)
    {
        model_->refresh();
        const int rows = model_->rowCount();
        // An empty list has no cell to select, and the clamp below needs an upper bound of at
        // least 0.
        if (rows == 0) return;
        row = std::clamp(row, 0, rows - 1);
        // The inner max keeps the upper bound from becoming -1 when there are no columns.
        column = std::clamp(column, 0, std::max(0, model_->columnCount() - 1));
        view_->setCurrentIndex(model_->index(row, column));
    }

    void setColumnWidths()
    {
        const QFontMetrics metrics(view_->font());
        const auto &columns = editor_.columns();
        for (size_t i = 0; i < columns.size(); ++i) {
            // With a "b" 7 pixels wide, 20 letters give 148 pixels; 80 letters would give 568 and
            // are cut to 500.
            const int pixels = columns[i].pixels > 0
                                   ? columns[i].pixels
                                   : std::min(kMaxColumnPixels,
                                              metrics.horizontalAdvance(QString(columns[i].letters, 'b')) + 8);
            view_->setColumnWidth(int(i), pixels);
        }
    }

    PopupEditor &editor_;
    QTableView *view_ = nullptr;
    PopupModel *model_ = nullptr;
    bool closing_ = false;
};

} // namespace

void OPENMRUPOPUP(const std::string &cName)
{
    std::optional<PopupList> list = findPopupList(cName);
    if (!list) return;
    PopupEditor editor(*list);
    // open has already shown its message, so nothing is added here.
    if (!editor.open()) return;
    {
        // The block destroys the dialog before close runs, so no view can ask for cells while the
        // table is packed and the lists are reloaded.
        PopupDialog dialog(editor, mainFrame());
        dialog.exec();
    }
    editor.close();
}

} // namespace mainwin
