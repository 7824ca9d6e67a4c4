// The configuration browse of the ecological database: a model over the settings rows, an
// editor that keeps the aliases within their widths, and the dialog's buttons.
#include "species/ui/eco_config_dialog.h"

#include "species/flora_eco.h"

#include "core/access.h"
#include "core/globals.h"
#include "core/ui/ansi_text.h"
#include "core/ui/appearance.h"
#include "core/ui/dialog_parts.h"
#include "core/ui/help_topic.h"

#include <QAbstractTableModel>
#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include <functional>

namespace species::ui
{

namespace
{

// Shows the settings rows as a six-column table and edits them in the caller's array. Aliases go
// through a cell editor and the model's setData, while the key and calculate flags are toggled by
// editCell, which then has the model announce the row. RowsView offers key presses to the dialog
// before Qt handles them. Changes reach the array at once, so Cancel does not undo them; the
// dialog's result is what tells the caller whether they were accepted.
constexpr const char *kAppearanceKey = "EcoDbase";

struct ColumnSpec {
    const char *title;
    int width;
    EcoConfigColumn column;
};
// The position in this table is the model's column number. The count of six is also written out in
// columnAt, columnCount, headerData, rowChanged and the constructor, so a new column has to be
// added there too.
constexpr ColumnSpec kColumns[] = {
    {"#", 25, EcoConfigColumn::Number},
    {"Field name", 90, EcoConfigColumn::FieldName},
    {"Long alias", 100, EcoConfigColumn::LongAlias},
    {"Short alias", 65, EcoConfigColumn::ShortAlias},
    {"Key field", 40, EcoConfigColumn::Key},
    {"Calculate field", 50, EcoConfigColumn::Calculate},
};

EcoConfigColumn columnAt(int column)
{
    // A column outside the table is pulled to the nearest one: -1 gives Number and 9 gives
    // Calculate.
    return kColumns[std::clamp(column, 0, 5)].column;
}

bool isAlias(EcoConfigColumn c)
{
    return c == EcoConfigColumn::LongAlias || c == EcoConfigColumn::ShortAlias;
}

class RowsModel : public QAbstractTableModel
{
  public:
    // The model keeps a reference, so the array must outlive it.
    RowsModel(xbase::Array &rows, QObject *parent) : QAbstractTableModel(parent), rows_(rows) {}

    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : 6; }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid()) return {};
        const std::string text = ecoCellText(rows_, static_cast<size_t>(index.row()), columnAt(index.column()));
        if (role == Qt::DisplayRole) return core::ui::fromAnsi(core::ui::trimRight(text));
        // The editor gets the trimmed text as well; trailing blanks would use up the length
        // AliasDelegate allows.
        if (role == Qt::EditRole) return core::ui::fromAnsi(core::ui::trimRight(text));
        return {};
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || section < 0 || section > 5) return {};
        if (role == Qt::DisplayRole) return QString(kColumns[section].title);
        if (role == Qt::ForegroundRole) return QColor(Qt::blue);
        return {};
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        Qt::ItemFlags f = QAbstractTableModel::flags(index);
        // The flag columns stay non-editable for Qt, as they are toggled by the dialog without a
        // cell editor.
        if (index.isValid() && isAlias(columnAt(index.column()))) f |= Qt::ItemIsEditable;
        return f;
    }

    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        if (role != Qt::EditRole || !index.isValid() || !isAlias(columnAt(index.column()))) return false;
        // Text that acceptAnsi refuses leaves the row as it was.
        const std::optional<std::string> text = core::ui::acceptAnsi(value.toString());
        if (!text) return false;
        setEcoAlias(rows_, static_cast<size_t>(index.row()), columnAt(index.column()), *text);
        emit dataChanged(index, index);
        return true;
    }

    // Announces all six cells, so a toggle that touches other columns of the row is repainted too.
    void rowChanged(int row) { emit dataChanged(index(row, 0), index(row, 5)); }

  private:
    xbase::Array &rows_;
};

// The alias editors hold at most as many characters as the alias keeps.
class AliasDelegate : public QStyledItemDelegate
{
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto *line = qobject_cast<QLineEdit *>(editor))
            line->setMaxLength(columnAt(index.column()) == EcoConfigColumn::LongAlias ? kEcoLongAlias
                                                                                       : kEcoShortAlias);
        return editor;
    }
};

// The browse hands its own key presses to the dialog; those an open cell editor passes on
// (Enter that ends an edit) are not its own.
class RowsView : public QTableView
{
  public:
    using QTableView::QTableView;
    std::function<bool(QKeyEvent *)> onKey;

  protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // While a cell editor is open the dialog is not asked, or the Enter that ends an edit
        // would start a new one. A key the dialog takes stops here; the others go on to Qt, which
        // opens the alias editors on typed text.
        if (state() != EditingState && onKey && onKey(event)) return;
        QTableView::keyPressEvent(event);
    }
};

std::string iniFile()
{
    // An empty path makes the constructor leave font and colours at their defaults and turns the
    // right-click menu off.
    const core::ACCESS *access = core::OACCESS();
    return access ? access->cIniFile : std::string();
}

} // namespace

EcoConfigDialog::EcoConfigDialog(FLORA &flora, xbase::Array &rows, QWidget *parent)
    : QDialog(parent), flora_(flora), rows_(rows)
{
    setObjectName("Config_EcoDbase");
    setWindowTitle("Configuring ecological database");
    auto *layout = new QVBoxLayout(this);

    auto *view = new RowsView(this);
    view->onKey = [this](QKeyEvent *key) { return keyPressed(key); };
    browse_ = view;
    browse_->setObjectName("101");
    auto *model = new RowsModel(rows_, browse_);
    browse_->setModel(model);
    browse_->setItemDelegate(new AliasDelegate(browse_));
    browse_->setSelectionBehavior(QAbstractItemView::SelectItems);
    browse_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Double clicks are not an edit trigger here because they are connected to editCell, which
    // also handles the flag columns.
    browse_->setEditTriggers(QAbstractItemView::AnyKeyPressed);
    browse_->verticalHeader()->hide();
    // Lowered so that a style's larger minimum cannot widen the narrow columns, the first being 25
    // wide.
    browse_->horizontalHeader()->setMinimumSectionSize(8);
    for (int c = 0; c < 6; ++c)
        browse_->setColumnWidth(c, kColumns[c].width);
    const std::string ini = iniFile();
    if (!ini.empty()) {
        browse_->setFont(core::ui::toQFont(core::ui::GETFONT(ini, kAppearanceKey)));
        core::ui::setBackground(*browse_, core::ui::colorFromRef(core::ui::GETCOLOR(ini, kAppearanceKey)));
    }
    browse_->setContextMenuPolicy(Qt::CustomContextMenu);
    // The path is captured by value, as the handler runs long after the constructor's local is
    // gone.
    connect(browse_, &QWidget::customContextMenuRequested, this, [this, ini](const QPoint &at) {
        if (!ini.empty()) core::ui::RIGHTCLICK(at.y(), at.x(), *browse_, ini, kAppearanceKey);
    });
    connect(browse_, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &i) { editCell(i); });
    // keyPressed ignores keys while there is no current cell, so the first cell is chosen at the
    // start.
    if (!rows_.empty()) browse_->setCurrentIndex(model->index(0, 0));
    layout->addWidget(browse_);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *save = core::ui::namedButton(this, "1001", "&Save");
    auto *cancel = core::ui::namedButton(this, "2", "&Cancel");
    auto *help = core::ui::namedButton(this, "998", "&Help");
    save->setDefault(true);
    for (QPushButton *b : {save, cancel, help})
        buttons->addWidget(b);
    layout->addLayout(buttons);
    connect(save, &QPushButton::clicked, this, [this] {
        // Rows that aEcoOke refuses keep the dialog open for correction.
        if (!flora_.aEcoOke(rows_)) return;
        // Raised before the dialog goes, since reject and closeEvent both refuse while it is down.
        closing_ = true;
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, [this] {
        closing_ = true;
        QDialog::reject();
    });
    connect(help, &QPushButton::clicked, this, [] { core::ui::MYHELPTOPIC(92); });
    resize(420, 300);
}

void EcoConfigDialog::editCell(const QModelIndex &index)
{
    if (!index.isValid()) return;
    const size_t row = static_cast<size_t>(index.row());
    // The constructor installs a RowsModel and nothing here replaces it, which the cast relies on.
    auto *model = static_cast<RowsModel *>(browse_->model());
    switch (columnAt(index.column())) {
    case EcoConfigColumn::LongAlias:
    case EcoConfigColumn::ShortAlias:
        browse_->edit(index);
        break;
    case EcoConfigColumn::Key:
        // Repainted only when the toggle reports a change.
        if (toggleEcoKey(rows_, row)) model->rowChanged(index.row());
        break;
    case EcoConfigColumn::Calculate:
        if (toggleEcoCalculate(rows_, row)) model->rowChanged(index.row());
        break;
    default:
        break;
    }
}

bool EcoConfigDialog::keyPressed(QKeyEvent *key)
{
    const QModelIndex current = browse_->currentIndex();
    if (!current.isValid()) return false;
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    // Control characters such as Tab (9), Escape (27) and Delete (127) do not count as typing; a
    // space (32) does.
    const bool typed =
        !key->text().isEmpty() && key->text().front().unicode() >= 30 && key->text().front().unicode() != 127;
    // Typed text starts the alias editors by itself; the flags toggle on any of them.
    if (!enter && !(typed && !isAlias(columnAt(current.column())))) return false;
    // A letter on the key column toggles the flag, and on an alias it was left to Qt above. On the
    // first two columns editCell does nothing, but the key is still used up, so Enter there does
    // not press the default Save button.
    editCell(current);
    return true;
}

void EcoConfigDialog::reject()
{
    // Escape does not close the dialog: only Save and Cancel do.
    if (closing_) QDialog::reject();
}

void EcoConfigDialog::closeEvent(QCloseEvent *event)
{
    // Qt closes the window unless the event is ignored, so the title bar's close button has no
    // effect before Save or Cancel raised the flag.
    if (!closing_) event->ignore();
}

} // namespace species::ui
