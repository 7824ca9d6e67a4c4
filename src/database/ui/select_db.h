// The catalogue dialogs "Select_Multi_Dbfs32" and "Select_Single_Dbf32": the tree of areas,
// species lists and folders (100), the databases of the chosen node (102), select and deselect
// all (104, 105), rescan (108), OK (1), Cancel (2) and Help (998). As a picker, OK hands the
// choice to SELECTOKE and closes; with an action, OK runs it on the highlighted database and
// the dialog stays open, with the catalogue read again when the action asks for it.
#pragma once

#include "database/catalogue.h"

#include <QDialog>
#include <QHash>
#include <QPointer>

class QListWidget;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace database::ui
{

class SelectDbDialog : public QDialog
{
    Q_OBJECT
  public:
    explicit SelectDbDialog(const CatalogueRequest &request, QWidget *parent = nullptr);

    // Builds the tree again from the catalogue (after a rescan or an action).
    void rebuild();
    // The entries of the chosen node, in list order.
    const std::vector<core::DbfEntryPtr> &shownEntries() const { return shown_; }

  private:
    void showNode(QTreeWidgetItem *item);
    void accept() override;
    void addNodes(const std::vector<DbNode> &nodes, QTreeWidgetItem *parent);

    CatalogueRequest request_;
    std::vector<DbNode> tree_;
    QHash<QTreeWidgetItem *, const DbNode *> nodes_;
    std::vector<core::DbfEntryPtr> shown_;
    QTreeWidget *treeView_ = nullptr;
    QListWidget *list_ = nullptr;
    QPushButton *ok_ = nullptr;
};

// The window SELECTDATABASE shows, as start-up installs it (installCatalogueWindow).
class QtCatalogueWindow : public CatalogueWindow
{
  public:
    explicit QtCatalogueWindow(QWidget *parent = nullptr) : parent_(parent) {}
    bool select(const CatalogueRequest &request) override;

  private:
    QPointer<QWidget> parent_;
};

} // namespace database::ui
