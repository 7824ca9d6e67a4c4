// The catalogue dialogs on Qt widgets.
#include "database/ui/select_db.h"

#include "core/globals.h"
#include "core/ui/ansi_text.h"
#include "core/ui/dialog_parts.h"
#include "core/ui/help_topic.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace database::ui
{

namespace
{

// The node's bitmap name stays with the item, for whoever draws or checks it.
constexpr int kBitmapRole = Qt::UserRole + 1;

// Any bitmap name other than the two tested gets the contents icon, so a new node kind still shows
// a picture.
QIcon iconOf(const std::string &bitmap)
{
    QStyle *style = QApplication::style();
    if (bitmap == "_computer") return style->standardIcon(QStyle::SP_ComputerIcon);
    if (bitmap == "FoldClose") return style->standardIcon(QStyle::SP_DirClosedIcon);
    return style->standardIcon(QStyle::SP_FileDialogContentsView);
}

} // namespace

// Builds the widgets, connects them and fills the tree last. `ok_` is null until `closingButtons`
// has run, and `showNode` enables or disables it, so neither `rebuild` nor a tree signal may come
// before that point. The request is copied into `request_`, so the caller's object is not needed
// afterwards.
SelectDbDialog::SelectDbDialog(const CatalogueRequest &request, QWidget *parent)
    : QDialog(parent), request_(request)
{
    setObjectName(request.multi ? "Select_Multi_Dbfs32" : "Select_Single_Dbf32");
    setWindowTitle(request.multi ? "Select one or more databases" : "Select a database");
    auto *layout = new QVBoxLayout(this);
    auto *panes = new QHBoxLayout;
    treeView_ = new QTreeWidget(this);
    treeView_->setObjectName("100");
    treeView_->setHeaderHidden(true);
    list_ = new QListWidget(this);
    list_->setObjectName("102");
    list_->setSelectionMode(request.multi ? QAbstractItemView::MultiSelection : QAbstractItemView::SingleSelection);
    panes->addWidget(treeView_);
    panes->addWidget(list_);
    layout->addLayout(panes);

    auto *all = core::ui::namedButton(this, "104", "&Select all");
    auto *none = core::ui::namedButton(this, "105", "&Deselect all");
    auto *rescan = core::ui::namedButton(this, "108", "&Rescan");
    // Selecting or deselecting everything makes sense only where several databases may be chosen.
    all->setEnabled(request.multi);
    none->setEnabled(request.multi);
    auto *tools = new QHBoxLayout;
    tools->addWidget(all);
    tools->addWidget(none);
    tools->addWidget(rescan);
    tools->addStretch();
    layout->addLayout(tools);
    auto *help = core::ui::namedButton(this, "998", "&Help");
    layout->addLayout(core::ui::closingButtons(*this, "&OK", ok_, {help}));

    connect(all, &QPushButton::clicked, list_, &QListWidget::selectAll);
    connect(none, &QPushButton::clicked, list_, &QListWidget::clearSelection);
    // The catalogue is read again before the tree is rebuilt, as the other order would show the
    // old entries.
    connect(rescan, &QPushButton::clicked, this, [this] {
        if (core::GLOBAL *global = core::OGLOBAL()) global->ReadDatabases();
        rebuild();
    });
    connect(ok_, &QPushButton::clicked, this, &SelectDbDialog::accept);
    connect(help, &QPushButton::clicked, this, [topic = request.helpTopic] { core::ui::MYHELPTOPIC(topic); });
    connect(treeView_, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *item, QTreeWidgetItem *) { showNode(item); });
    // A double click opens: the database of the list, or the only one of a tree node.
    connect(list_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *item) {
        // In multi-selection mode clicks toggle a row, so the row is selected explicitly before
        // `accept` collects the selection.
        list_->setCurrentItem(item);
        item->setSelected(true);
        accept();
    });
    connect(treeView_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item, int) {
        // `shown_` belongs to the current node, so its size says something about the clicked item
        // only when the two are the same.
        if (treeView_->currentItem() == item && shown_.size() == 1) accept();
    });
    rebuild();
}

// Adds the nodes depth first; a null `parent` means top level. `nodes_` stores the address of each
// node, so the vector passed in must be the one kept in `tree_`, and that must not change until
// the next `rebuild`.
void SelectDbDialog::addNodes(const std::vector<DbNode> &nodes, QTreeWidgetItem *parent)
{
    for (const DbNode &node : nodes) {
        auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(treeView_);
        item->setText(0, core::ui::fromAnsi(node.caption));
        item->setData(0, kBitmapRole, QString::fromStdString(node.bitmap));
        item->setIcon(0, iconOf(node.bitmap));
        nodes_.insert(item, &node);
        addNodes(node.children, item);
    }
}

void SelectDbDialog::rebuild()
{
    // The map goes first: its keys are items that `clear` deletes and its values point into the
    // `tree_` replaced below. A `currentItemChanged` sent while clearing then finds no node and
    // shows an empty list.
    nodes_.clear();
    treeView_->clear();
    tree_ = DBASETREE(request_.bothAreas);
    addNodes(tree_, nullptr);
    treeView_->expandAll();
    if (treeView_->topLevelItemCount() > 0) treeView_->setCurrentItem(treeView_->topLevelItem(0));
    // Called directly as well, because an empty tree has no current item to signal; the list is
    // then emptied and OK turned off.
    showNode(treeView_->currentItem());
}

// Fills the list so that row i stands for `shown_[i]`, which `accept` relies on. A null or unknown
// item gives an empty list.
void SelectDbDialog::showNode(QTreeWidgetItem *item)
{
    list_->clear();
    shown_.clear();
    const DbNode *node = item ? nodes_.value(item, nullptr) : nullptr;
    if (node) shown_ = node->databases;
    for (const auto &entry : shown_)
        list_->addItem(core::ui::fromAnsi(entry->name));
    // The node chosen in the tree is a choice already when it holds one database; a single
    // choice always has its highlighted database chosen.
    if (shown_.size() == 1 || (!shown_.empty() && !request_.multi))
        list_->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
    else if (!shown_.empty())
        list_->setCurrentRow(0, QItemSelectionModel::NoUpdate);
    // With several databases OK is enabled even when no row is selected; `accept` then passes an
    // empty choice and the highlighted row to `SELECTOKE`.
    ok_->setEnabled(!shown_.empty());
}

// With an action the dialog works on the highlighted row and stays open; without one it gathers
// the selected rows and may close.
void SelectDbDialog::accept()
{
    const int highlighted = list_->currentRow();
    if (request_.action) {
        // The current row is -1 in an empty list, so it is checked before it indexes `shown_`.
        if (highlighted < 0 || size_t(highlighted) >= shown_.size()) return;
        // A true result means the catalogue has to be read again; on false the tree and the
        // highlighted row stay as they are.
        if (request_.action(shown_[size_t(highlighted)])) {
            if (core::GLOBAL *global = core::OGLOBAL()) global->ReadDatabases();
            rebuild();
        }
        return;
    }
    // Row numbers are collected from top to bottom, whatever the order of clicking. If `SELECTOKE`
    // returns false the dialog stays open.
    std::vector<int> chosen;
    for (int row = 0; row < list_->count(); ++row)
        if (list_->item(row)->isSelected()) chosen.push_back(row);
    if (SELECTOKE(shown_, chosen, highlighted)) QDialog::accept();
}

bool QtCatalogueWindow::select(const CatalogueRequest &request)
{
    SelectDbDialog dialog(request, parent_);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace database::ui
