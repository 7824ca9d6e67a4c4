// The editor of the ecological database and its add-column dialog. The browse's model
// reads "__eco" lazily: it learns the record numbers in species-number order a batch at a
// time as the view scrolls, and reads a record only for the cells it paints.
#include "species/ui/eco_edit_dialog.h"

#include "species/flora_eco.h"

#include "core/dbfaccess.h"
#include "core/prompt.h"
#include "core/ui/ansi_text.h"
#include "core/ui/dialog_parts.h"
#include "core/ui/help_topic.h"
#include "core/ui/picture_edit.h"
#include "platform/codepage.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"

#include <QAbstractTableModel>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>

namespace species::ui
{

namespace
{

// Browses and edits the ecological table with each row known by its record number. EcoTableModel
// learns those numbers in batches and moves the shared work area whenever it reads a cell, so
// painting changes the area's position; code that needs a certain record has to go to it first, as
// toCurrentRow does. FrozenColumnView keeps the species name in sight, and EcoEditDialog passes
// itself to FLORA's methods for structure changes, search and synchronizing. Field changes and
// reloads reset the model and drop the learnt rows.
constexpr int kBatch = 256; // records learnt per fetch
// Name and number come first, so fields_[k] is shown in column k + 2: column 5 shows fields_[3].
constexpr int kFixedColumns = 2;

xbase::WorkArea *ecoArea()
{
    // Looked up on each call instead of being kept, so a table closed or opened again in between
    // leaves no stale pointer here.
    return core::workspace().find(kEcoAlias);
}

QString shown(const std::string &oem)
{
    // The table holds OEM text, which passes through ANSI to reach Qt; setData goes the opposite
    // way.
    return core::ui::fromAnsi(platform::OemToAnsi(oem));
}

} // namespace

class EcoTableModel : public QAbstractTableModel
{
  public:
    EcoTableModel(FLORA &flora, QObject *parent) : QAbstractTableModel(parent), flora_(flora) { readFields(); }

    // Called with the cell a stored edit came from.
    std::function<void(const QModelIndex &)> onStored;

    const std::vector<std::string> &fields() const { return fields_; }
    void setFields(std::vector<std::string> fields)
    {
        // A reset makes the views drop their current cell and selection, so callers that care have
        // to set the current cell again.
        beginResetModel();
        fields_ = std::move(fields);
        forget();
        endResetModel();
    }
    void reload()
    {
        beginResetModel();
        forget();
        endResetModel();
    }
    uint32_t recordAt(int row) const
    {
        // Record numbers start at 1, so 0 can stand for no record.
        return row >= 0 && row < static_cast<int>(records_.size()) ? records_[static_cast<size_t>(row)] : 0;
    }
    // The row of a record, learning rows until it is found; -1 when it is not shown.
    int rowOf(uint32_t recno)
    {
        for (size_t i = 0;; ++i) {
            if (i == records_.size()) {
                if (complete_) return -1;
                fetchMore({});
            }
            if (i < records_.size() && records_[i] == recno) return static_cast<int>(i);
        }
    }

    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(records_.size());
    }
    int columnCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : kFixedColumns + static_cast<int>(fields_.size());
    }
    bool canFetchMore(const QModelIndex &parent) const override { return !parent.isValid() && !complete_; }
    void fetchMore(const QModelIndex &parent) override
    {
        if (parent.isValid() || complete_) return;
        std::vector<uint32_t> more;
        xbase::WorkArea *eco = ecoArea();
        // False when the table is not open or the read failed. Record numbers gathered before an
        // error are still added below.
        const bool read = eco && !core::MYHANDLER([&] {
                              if (records_.empty()) {
                                  eco->goTop();
                              } else {
                                  // Cells painted since the last batch have moved the area, so
                                  // reading resumes from the last record learnt and not from where
                                  // the area stands.
                                  eco->goTo(records_.back());
                                  eco->skip(1);
                              }
                              for (; !eco->eof() && more.size() < kBatch; eco->skip(1))
                                  more.push_back(eco->recNo());
                          }).has_value();
        // A short batch marks the end: 600 records come as 256, 256 and 88, while 512 need a
        // third, empty fetch. A failed read also ends the learning, so the view does not keep
        // asking.
        if (!read || more.size() < kBatch) complete_ = true;
        if (more.empty()) return;
        const int first = static_cast<int>(records_.size());
        // Qt wants the last row inclusive: 88 records after the first 256 are announced as rows
        // 256 to 343.
        beginInsertRows({}, first, first + static_cast<int>(more.size()) - 1);
        records_.insert(records_.end(), more.begin(), more.end());
        endInsertRows();
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
        if (section == 0) return QString("Species name");
        if (section == 1) return QString("Species #");
        const size_t field = static_cast<size_t>(section - kFixedColumns);
        return field < fields_.size() ? shown(fields_[field]) : QVariant();
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
        xbase::WorkArea *eco = ecoArea();
        const uint32_t recno = recordAt(index.row());
        if (!eco || !recno) return {};
        QVariant out;
        // An error while reading leaves the value empty, so the cell shows blank and the painting
        // goes on.
        core::MYHANDLER([&] {
            eco->goTo(recno);
            const int number = static_cast<int>(eco->get("SPECIES_NR").num());
            // The row yields only the number here; the name is looked up through the flora for
            // each cell.
            if (index.column() == 0) {
                out = shown(flora_.GetSpeciesName(number));
            } else if (index.column() == 1) {
                out = QString::number(number);
            } else {
                const xbase::Value v = eco->get(fields_.at(static_cast<size_t>(index.column() - kFixedColumns)));
                // Text keeps its leading blanks and loses the trailing ones; other types are
                // turned into text and trimmed on both sides.
                out = shown(v.isString() ? xbase::RTrim(v.str()) : xbase::AllTrim(xbase::cValToChar(v)));
            }
        });
        return out;
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        Qt::ItemFlags f = QAbstractTableModel::flags(index);
        // Name and number stay read-only, since the number is what ties the row to its species.
        if (index.isValid() && index.column() >= kFixedColumns) f |= Qt::ItemIsEditable;
        return f;
    }

    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        if (role != Qt::EditRole || !index.isValid() || index.column() < kFixedColumns) return false;
        const std::optional<std::string> text = core::ui::acceptAnsi(value.toString());
        if (!text) return false;
        // The record is passed by number, because painting may have moved the area away from the
        // edited row.
        flora_.SaveEcoValue(fields_.at(static_cast<size_t>(index.column() - kFixedColumns)),
                            platform::AnsiToOem(*text), recordAt(index.row()));
        emit dataChanged(index, index);
        if (onStored) onStored(index);
        return true;
    }

    // The width of a field's column in bytes (the editor's limit).
    int widthOf(int column) const
    {
        xbase::WorkArea *eco = ecoArea();
        const size_t field = static_cast<size_t>(column - kFixedColumns);
        // A width of 0 tells FieldDelegate that no limit is known, as for the two fixed columns.
        if (!eco || column < kFixedColumns || field >= fields_.size()) return 0;
        const int i = eco->table().fieldIndex(fields_[field]);
        return i < 0 ? 0 : eco->table().field(i).width;
    }

  private:
    void readFields()
    {
        fields_.clear();
        // Starts at field 1, so field 0 gets no column of its own among the fields.
        if (xbase::WorkArea *eco = ecoArea())
            for (int i = 1; i < eco->table().fieldCount(); ++i)
                fields_.push_back(eco->table().field(i).name);
    }
    void forget()
    {
        records_.clear();
        // Has to fall together with the records: left true, canFetchMore would refuse and the
        // table would stay empty.
        complete_ = false;
    }

    FLORA &flora_;
    std::vector<std::string> fields_;
    std::vector<uint32_t> records_;
    bool complete_ = false;
};

namespace
{

// Cell editors hold no more characters than the field.
class FieldDelegate : public QStyledItemDelegate
{
  public:
    FieldDelegate(EcoTableModel &model, QObject *parent) : QStyledItemDelegate(parent), model_(model) {}
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
        const int width = model_.widthOf(index.column());
        // A width of 0, or of 255 and more, leaves the editor's own limit in place.
        if (auto *line = qobject_cast<QLineEdit *>(editor); line && width > 0 && width < 255)
            line->setMaxLength(width);
        return editor;
    }

  private:
    EcoTableModel &model_;
};

// A table view whose first column stays in place while the others scroll: a second view
// over the same model and selection lies over the first column and shows only that one.
class FrozenColumnView : public QTableView
{
  public:
    explicit FrozenColumnView(QWidget *parent) : QTableView(parent), frozen_(new QTableView(this)) {}

    void setModel(QAbstractItemModel *model) override
    {
        // The base call comes first because it creates the selection model that the overlay then
        // shares, which keeps the current cell the same in both views.
        QTableView::setModel(model);
        frozen_->setModel(model);
        frozen_->setSelectionModel(selectionModel());
        // Without focus and edit triggers the overlay leaves keys and editing to the main view.
        frozen_->setFocusPolicy(Qt::NoFocus);
        frozen_->setEditTriggers(QAbstractItemView::NoEditTriggers);
        frozen_->verticalHeader()->hide();
        frozen_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        frozen_->horizontalHeader()->setMinimumSectionSize(8);
        frozen_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        frozen_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The overlay has to lie above the viewport, or the scrolled columns would be painted over
        // it.
        viewport()->stackUnder(frozen_);
        // setFields changes the columns through a reset, so the ones to hide are counted afresh
        // each time.
        connect(model, &QAbstractItemModel::modelReset, this, [this] { showFirstOnly(); });
        connect(model, &QAbstractItemModel::columnsInserted, this, [this] { showFirstOnly(); });
        // The overlay follows the main view's first column in both its column width and its outer
        // size.
        connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int section, int, int size) {
            if (section != 0) return;
            frozen_->setColumnWidth(0, size);
            place();
        });
        connect(verticalHeader(), &QHeaderView::sectionResized, this,
                [this](int section, int, int size) { frozen_->setRowHeight(section, size); });
        // The two scroll bars drive each other. This does not go round endlessly, because setValue
        // emits valueChanged only when the value differs.
        connect(frozen_->verticalScrollBar(), &QAbstractSlider::valueChanged, verticalScrollBar(),
                &QAbstractSlider::setValue);
        connect(verticalScrollBar(), &QAbstractSlider::valueChanged, frozen_->verticalScrollBar(),
                &QAbstractSlider::setValue);
        showFirstOnly();
        frozen_->show();
    }

    // Rows keep the height of the main view's rows.
    void setRowHeight(int height)
    {
        // Both views need the same fixed height, or their rows would drift apart while scrolling.
        // The minimum of 1 keeps a style's larger minimum from overriding the height.
        for (QTableView *view : {static_cast<QTableView *>(this), frozen_}) {
            view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
            view->verticalHeader()->setMinimumSectionSize(1);
            view->verticalHeader()->setDefaultSectionSize(height);
        }
    }

    QTableView *frozen() const { return frozen_; }

  protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QTableView::resizeEvent(event);
        place();
    }
    // Moving left never hides the cursor under the first column.
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override
    {
        const QModelIndex current = QTableView::moveCursor(action, modifiers);
        if (action == MoveLeft && current.column() > 0 &&
            visualRect(current).topLeft().x() < frozen_->columnWidth(0)) {
            const int shift = horizontalScrollBar()->value() + visualRect(current).topLeft().x() -
                              frozen_->columnWidth(0);
            horizontalScrollBar()->setValue(shift);
        }
        return current;
    }
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override
    {
        // The overlay shows column 0 at any horizontal position, so a request for it is dropped
        // rather than scrolling the other columns back to the start.
        if (index.column() > 0) QTableView::scrollTo(index, hint);
    }

  private:
    void showFirstOnly()
    {
        const int columns = model() ? model()->columnCount() : 0;
        for (int c = 1; c < columns; ++c)
            frozen_->setColumnHidden(c, true);
        // Hiding alone is not enough: the remaining column must also match the main view's width,
        // or the cells underneath would show beside it.
        frozen_->setColumnWidth(0, columnWidth(0));
        place();
    }
    void place()
    {
        // Starts right of the row header and inside the frame. The height is the viewport plus the
        // column header, so the overlay's own header lines up with the main one.
        frozen_->setGeometry(verticalHeader()->width() + frameWidth(), frameWidth(), columnWidth(0),
                             viewport()->height() + horizontalHeader()->height());
    }

    QTableView *frozen_;
};

} // namespace

EcoEditDialog::EcoEditDialog(FLORA &flora, QWidget *parent) : QDialog(parent), flora_(flora)
{
    setObjectName("Modify_EcoDbase32");
    setWindowTitle("Modify ecological database");
    auto *layout = new QVBoxLayout(this);

    auto *browse = new FrozenColumnView(this);
    browse_ = browse;
    browse_->setObjectName("105");
    model_ = new EcoTableModel(flora_, browse_);
    browse_->setModel(model_);
    browse->setRowHeight(17);
    browse_->setItemDelegate(new FieldDelegate(*model_, browse_));
    browse_->setSelectionBehavior(QAbstractItemView::SelectItems);
    browse_->setSelectionMode(QAbstractItemView::SingleSelection);
    browse_->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked |
                             QAbstractItemView::EditKeyPressed);
    browse_->setShowGrid(true);
    browse_->verticalHeader()->hide();
    browse_->horizontalHeader()->setMinimumSectionSize(8);
    // Widths are set after the model, as the header has no sections before it. The change to
    // column 0 also resizes the overlay through sectionResized.
    browse_->setColumnWidth(0, 120);
    browse_->setColumnWidth(1, 55);
    // A stored edit moves the cursor down a row.
    model_->onStored = [this](const QModelIndex &index) {
        // Deferred to the event loop so that the cursor moves after the current edit has been
        // dealt with. Row and column are copied as numbers, since a model index should not be kept
        // across changes to the model.
        QTimer::singleShot(0, this, [this, row = index.row(), column = index.column()] {
            // On the last learnt row the next batch is fetched first, so after an edit in row 255
            // of 256 the cursor can still move on to row 256.
            if (model_->canFetchMore({}) && row + 1 >= model_->rowCount()) model_->fetchMore({});
            if (row + 1 < model_->rowCount()) browse_->setCurrentIndex(model_->index(row + 1, column));
        });
    };
    layout->addWidget(browse_);

    auto *buttons = new QHBoxLayout;
    const auto button = [&](const char *id, const char *caption, const char *tip = nullptr) {
        QPushButton *b = core::ui::namedButton(this, id, caption);
        if (tip) b->setToolTip(tip);
        // Buttons in a dialog are auto-default by default, and Enter in the browse could then
        // press one of them.
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    QPushButton *add = button("107", "&Add column");
    QPushButton *remove = button("108", "De&lete column");
    QPushButton *search = button("109", "&Search", "Search a species");
    QPushButton *synchronize = button("106", "S&ynchronize", "Synchronize species list and ecological database");
    buttons->addStretch();
    QPushButton *close = button("104", "&Close");
    QPushButton *help = button("998", "&Help");
    layout->addLayout(buttons);

    connect(add, &QPushButton::clicked, this, [this] { flora_.EcoModiStr(this, std::nullopt); });
    connect(remove, &QPushButton::clicked, this, [this] {
        const QModelIndex current = browse_->currentIndex();
        // Columns are passed counting from 1, with 0 for no current cell: the first field, in
        // model column 2, goes out as 3, which columnField turns back into fields()[0].
        flora_.EcoModiStr(this, current.isValid() ? current.column() + 1 : 0);
    });
    connect(search, &QPushButton::clicked, this, [this] {
        // The area may stand on whichever record was painted last, so it is put on the selected
        // row before the search starts.
        toCurrentRow();
        flora_.EcoSearch(this);
    });
    connect(synchronize, &QPushButton::clicked, this, [this] {
        core::prompt().meter("Processing...", "Synchronizing lists...",
                             [this](core::Progress &meter) { flora_.Synchronize(this, meter); });
        // The learnt record numbers may no longer fit the table after synchronizing, so they are
        // read again from the top.
        reset();
    });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(help, &QPushButton::clicked, this, [] { core::ui::MYHELPTOPIC(108); });
    resize(560, 400);
    reset();
}

void EcoEditDialog::enableControls(bool enable)
{
    // Direct children are enough, as Qt disables a widget's own children along with it.
    for (QWidget *w : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        w->setEnabled(enable);
}

std::string EcoEditDialog::columnField(int column) const
{
    // For columns 1 and 2 the subtraction wraps to a huge value, but the column test below comes
    // before any use of it and an empty name is returned.
    const size_t field = static_cast<size_t>(column - 1 - kFixedColumns);
    return column > kFixedColumns && field < model_->fields().size() ? model_->fields()[field] : std::string();
}

void EcoEditDialog::columnRemoved(const std::string &field)
{
    // Works on a copy and hands it back through setFields, so that the views learn of the change
    // by a model reset.
    std::vector<std::string> fields = model_->fields();
    std::erase(fields, field);
    model_->setFields(std::move(fields));
}

void EcoEditDialog::columnAdded(const std::string &field)
{
    std::vector<std::string> fields = model_->fields();
    fields.push_back(field);
    model_->setFields(std::move(fields));
    browse_->setColumnWidth(kFixedColumns + static_cast<int>(fields.size()) - 1, 80);
}

void EcoEditDialog::reset()
{
    model_->reload();
    // The first batch is fetched here and not left to the view's scrolling, so that there is a row
    // to make current.
    if (model_->canFetchMore({})) model_->fetchMore({});
    if (model_->rowCount() > 0) browse_->setCurrentIndex(model_->index(0, 0));
}

void EcoEditDialog::showCurrent()
{
    xbase::WorkArea *eco = ecoArea();
    // Record and column are taken before the reload, which drops the current cell; the fetches
    // that follow also move the area.
    const uint32_t recno = eco ? eco->recNo() : 0;
    const int column = std::max(0, browse_->currentIndex().column());
    model_->reload();
    const int row = model_->rowOf(recno);
    if (row >= 0) {
        browse_->setCurrentIndex(model_->index(row, column));
        browse_->scrollTo(model_->index(row, column));
    }
}

void EcoEditDialog::toCurrentRow()
{
    xbase::WorkArea *eco = ecoArea();
    const uint32_t recno = model_->recordAt(browse_->currentIndex().row());
    // Without a current row recordAt gives 0 and the area stays where it is.
    if (eco && recno) core::MYHANDLER([&] { eco->goTo(recno); });
}

EcoAddColumnDialog::EcoAddColumnDialog(const xbase::DbStruct &structure, QWidget *parent)
    : QDialog(parent), structure_(structure)
{
    setObjectName("Modify_Ecodbase_Addcolumn");
    setWindowTitle("Add column to  the ecological database");
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    name_ = new QLineEdit(this);
    name_->setObjectName("101");
    core::ui::applyPicture(*name_, false, core::ui::parsePicture("@!"), 10);
    width_ = new QSpinBox(this);
    width_->setObjectName("102");
    width_->setRange(0, kEcoColumnWidth);
    width_->setToolTip(" 0 < width > 21 ");
    form->addRow(new QLabel("Field name", this), name_);
    form->addRow(new QLabel("Field width", this), width_);
    layout->addLayout(form);
    QPushButton *add = nullptr;
    // closingButtons sets add through its reference parameter, so the button row has to be built
    // before the connection below.
    layout->addLayout(core::ui::closingButtons(*this, "&Add", add));
    connect(add, &QPushButton::clicked, this, [this] {
        const std::optional<std::string> name = core::ui::acceptAnsi(name_->text().trimmed());
        if (!name) return;
        const std::string upper = xbase::Upper(*name);
        // The upper-case name is what gets checked and stored. A refused name or width leaves the
        // dialog open for another try.
        if (!ValidEcoColumn(structure_, upper, width_->value())) return;
        // The new field is a character field without decimals. It is filled in before accept,
        // because the caller reads column() once the dialog was accepted.
        column_ = {upper, 'C', width_->value(), 0};
        accept();
    });
}

} // namespace species::ui
