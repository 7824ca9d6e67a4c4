// The two-list selection dialog ("Multi_Select"): items move between "Available" (101) and
// "Selected" (102) by buttons or by the lists' popup menus.
#include "core/ui/ansi_text.h"
#include "core/ui/dialog_parts.h"
#include "core/ui/help_topic.h"
#include "core/ui/shared_dialogs.h"

#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>

#include <algorithm>

namespace core::ui
{

namespace
{

// Items carry their ANSI bytes, so duplicates are judged and results returned byte-exact.
void append(QListWidget &list, const QByteArray &bytes)
{
    // The row shows decoded text for the reader only; moves, comparisons and results go through
    // the bytes stored under Qt::UserRole.
    auto *item = new QListWidgetItem(fromAnsi(bytes.toStdString()));
    item->setData(Qt::UserRole, bytes);
    list.addItem(item);
}

QByteArray bytesOf(const QListWidgetItem *item)
{
    return item->data(Qt::UserRole).toByteArray();
}

// Compares stored bytes rather than shown text, so two items that differ only in case or in
// trailing blanks count as different.
bool holds(const QListWidget &list, const QByteArray &bytes)
{
    for (int i = 0; i < list.count(); ++i)
        if (bytesOf(list.item(i)) == bytes) return true;
    return false;
}

// Highlighted rows, highest first, so taking them out keeps the others' rows valid.
std::vector<int> highlighted(const QListWidget &list)
{
    std::vector<int> rows;
    for (const QListWidgetItem *item : list.selectedItems())
        rows.push_back(list.row(item));
    // Qt does not promise selectedItems() in row order, so the rows are sorted here: rows 1, 4 and
    // 2 come back as 4, 2, 1.
    std::sort(rows.rbegin(), rows.rend());
    return rows;
}

// One run of the dialog. The lists and buttons are children of dialog_, which is a member, so the
// lists can still be read after run() has returned. The handlers capture `this`, so the object
// must stay in place while the dialog is up.
class MultiSelect
{
  public:
    // The lists are filled as given: an item passed on both sides shows on both. Filling comes
    // before the connections, and all buttons exist before the first refresh(), which dereferences
    // four of them.
    MultiSelect(const std::vector<std::string> &available, const std::vector<std::string> &selected,
                const std::string &title, bool defaultAllowed, QWidget *parent);
    enum class Outcome { Save, Cancel, Default };
    Outcome run();
    std::vector<std::string> selectedItems() const;

  private:
    QPushButton *button(const char *id, const QString &caption, const QString &message);
    QListWidget *list(const char *id);
    void addHighlighted();
    void removeHighlighted();
    void removeAll();
    void refresh();
    void popup(QListWidget *list, QPushButton *one, QPushButton *all, const QPoint &at);

    QDialog dialog_;
    QListWidget *available_;
    QListWidget *selected_;
    QPushButton *add_, *addAll_, *remove_, *removeAll_, *default_, *save_, *cancel_, *help_;
    // Changed only by the handlers of Save and Default.
    Outcome outcome_ = Outcome::Cancel;
};

MultiSelect::MultiSelect(const std::vector<std::string> &available, const std::vector<std::string> &selected,
                         const std::string &title, bool defaultAllowed, QWidget *parent)
    : dialog_(parent)
{
    dialog_.setObjectName("Multi_Select");
    dialog_.setWindowTitle(fromAnsi(title));
    available_ = list("101");
    selected_ = list("102");
    for (const auto &item : available)
        append(*available_, QByteArray::fromStdString(item));
    for (const auto &item : selected)
        append(*selected_, QByteArray::fromStdString(item));

    add_ = button("103", "> Add", "Copy highlighted item(s) to \"Selected\" list");
    addAll_ = button("104", ">> Add all", "Copy all available items to \"Selected\" list");
    remove_ = button("105", "Remove <", "Remove highlighted item(s) from \"Selected\" list");
    removeAll_ = button("106", "Remove all <<", "Remove all items from \"Selected\" list");
    default_ = button("107", "&Default", "Select default fields");
    save_ = button("1", "&Save", "Save current selections and exit");
    cancel_ = button("2", "&Cancel", "Cancel selections and exit");
    help_ = button("998", "&Help", {});
    default_->setEnabled(defaultAllowed);
    save_->setDefault(true);

    // The lists span rows 1 to 6. The four move buttons take rows 1 to 4 of the middle column, and
    // the stretch on row 6 keeps them at the top. Row 7 holds the closing buttons across all three
    // columns.
    auto *grid = new QGridLayout(&dialog_);
    grid->addWidget(new QLabel("Available", &dialog_), 0, 0);
    grid->addWidget(new QLabel("Selected", &dialog_), 0, 2);
    grid->addWidget(available_, 1, 0, 6, 1);
    grid->addWidget(selected_, 1, 2, 6, 1);
    int row = 1;
    for (QPushButton *b : {add_, addAll_, remove_, removeAll_})
        grid->addWidget(b, row++, 1);
    grid->setRowStretch(6, 1);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {default_, save_, cancel_, help_})
        buttons->addWidget(b);
    grid->addLayout(buttons, 7, 0, 1, 3);

    QObject::connect(add_, &QPushButton::clicked, &dialog_, [this] { addHighlighted(); });
    // Highlighting everything first lets "Add all" share the path of "Add", with the same check
    // for duplicates.
    QObject::connect(addAll_, &QPushButton::clicked, &dialog_, [this] {
        available_->selectAll();
        addHighlighted();
    });
    QObject::connect(remove_, &QPushButton::clicked, &dialog_, [this] { removeHighlighted(); });
    QObject::connect(removeAll_, &QPushButton::clicked, &dialog_, [this] { removeAll(); });
    QObject::connect(default_, &QPushButton::clicked, &dialog_, [this] {
        outcome_ = Outcome::Default;
        dialog_.accept();
    });
    QObject::connect(save_, &QPushButton::clicked, &dialog_, [this] {
        outcome_ = Outcome::Save;
        dialog_.accept();
    });
    // Escape and closing the window end in reject() as well, so they count as Cancel.
    QObject::connect(cancel_, &QPushButton::clicked, &dialog_, &QDialog::reject);
    QObject::connect(help_, &QPushButton::clicked, &dialog_, [] { MYHELPTOPIC(4); });
    QObject::connect(available_, &QListWidget::customContextMenuRequested, &dialog_,
                     [this](const QPoint &at) { popup(available_, add_, addAll_, at); });
    QObject::connect(selected_, &QListWidget::customContextMenuRequested, &dialog_,
                     [this](const QPoint &at) { popup(selected_, remove_, removeAll_, at); });
    // A changed highlight only affects whether "Add" and "Remove" are enabled. The methods that
    // move items call refresh() themselves, because the item counts change too.
    for (QListWidget *l : {available_, selected_})
        QObject::connect(l, &QListWidget::itemSelectionChanged, &dialog_, [this] { refresh(); });
    refresh();
}

// The message is set as status tip as well as tool tip; popup() copies the status tip to the menu
// entry that stands for the button.
QPushButton *MultiSelect::button(const char *id, const QString &caption, const QString &message)
{
    QPushButton *b = namedButton(&dialog_, id, caption);
    b->setToolTip(message);
    b->setStatusTip(message);
    return b;
}

QListWidget *MultiSelect::list(const char *id)
{
    auto *l = new QListWidget(&dialog_);
    l->setObjectName(id);
    l->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // With this policy a right click emits customContextMenuRequested, which the constructor
    // connects to popup().
    l->setContextMenuPolicy(Qt::CustomContextMenu);
    return l;
}

// Moves the highlighted items to the end of "Selected". With rows 1 and 3 highlighted, `rows` is
// {3, 1}: the first loop appends 1 then 3, the second takes out 3 then 1. An item whose bytes are
// already selected is not appended again but still leaves "Available", so duplicates collapse into
// one.
void MultiSelect::addHighlighted()
{
    std::vector<int> rows = highlighted(*available_);
    // Appended in list order; rows come highest first.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        QByteArray bytes = bytesOf(available_->item(*it));
        if (!holds(*selected_, bytes)) append(*selected_, bytes);
    }
    // takeItem() hands the item to the caller, hence the delete. Taking row 1 before row 3 would
    // shift the later item to row 2 and remove the wrong one.
    for (int row : rows)
        delete available_->takeItem(row);
    refresh();
}

// The way back has no check for duplicates. Items go to the end of "Available" in their list
// order, not to the place they came from.
void MultiSelect::removeHighlighted()
{
    std::vector<int> rows = highlighted(*selected_);
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        append(*available_, bytesOf(selected_->item(*it)));
    for (int row : rows)
        delete selected_->takeItem(row);
    refresh();
}

void MultiSelect::removeAll()
{
    for (int i = 0; i < selected_->count(); ++i)
        append(*available_, bytesOf(selected_->item(i)));
    // clear() deletes the items, so their bytes must have been copied by then.
    selected_->clear();
    refresh();
}

// Sets the move buttons from the present state of the lists. It must run after every change of
// content, since popup() and the user rely on these states.
void MultiSelect::refresh()
{
    add_->setEnabled(!available_->selectedItems().isEmpty());
    addAll_->setEnabled(available_->count() > 0);
    remove_->setEnabled(!selected_->selectedItems().isEmpty());
    removeAll_->setEnabled(selected_->count() > 0);
}

// Menu for one list, built anew at each right click. An entry clicks the matching button, so menu
// and button share one handler, and it takes over the button's enabled state at that moment.
void MultiSelect::popup(QListWidget *list, QPushButton *one, QPushButton *all, const QPoint &at)
{
    QMenu menu(&dialog_);
    for (QPushButton *b : {one, all}) {
        QAction *action = menu.addAction(b->text(), b, &QPushButton::click);
        action->setStatusTip(b->statusTip());
        action->setEnabled(b->isEnabled());
    }
    // The requested position is relative to the list's viewport, not to its frame, so it is mapped
    // from there.
    menu.exec(list->viewport()->mapToGlobal(at));
}

MultiSelect::Outcome MultiSelect::run()
{
    return dialog_.exec() == QDialog::Accepted ? outcome_ : Outcome::Cancel;
}

// Returns the bytes in list order: the items given at the start that are still there, then those
// added later.
std::vector<std::string> MultiSelect::selectedItems() const
{
    std::vector<std::string> items;
    for (int i = 0; i < selected_->count(); ++i)
        items.push_back(bytesOf(selected_->item(i)).toStdString());
    return items;
}

} // namespace

// No value means "use the default fields"; a list is the new selection. An empty list comes from
// Cancel and also from Save with nothing selected, so callers see the two alike.
std::optional<std::vector<std::string>> MULTISELECT(const std::vector<std::string> &available,
                                                    const std::vector<std::string> &selected,
                                                    const std::string &title, bool defaultAllowed,
                                                    QWidget *parent)
{
    MultiSelect dialog(available, selected, title, defaultAllowed, parent);
    switch (dialog.run()) {
    case MultiSelect::Outcome::Save:
        return dialog.selectedItems();
    case MultiSelect::Outcome::Default:
        return std::nullopt;
    case MultiSelect::Outcome::Cancel:
        break;
    }
    return std::vector<std::string>{}; // Cancel empties the selected side
}

} // namespace core::ui
