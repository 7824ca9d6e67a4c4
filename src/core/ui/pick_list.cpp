// "PickList_": a browse over one popup list with the incremental search of INCSEARCH, which
// the browse's key presses feed; and BUTTONCLICK, which chooses the picker by popup number.
#include "core/ui/pick_list.h"

#include "core/global.h"
#include "core/globals.h"
#include "core/popup.h"
#include "core/prompt.h"
#include "core/ui/ansi_text.h"
#include "core/ui/dialog_parts.h"
#include "core/ui/help_topic.h"
#include "core/ui/ref_code.h"
#include "platform/ascii.h"
#include "platform/codepage.h"
#include "xbase/runtime.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace core::ui
{

namespace
{

constexpr int kCoverScales = 1;

// The list's rows as the browse shows them. Codes are never converted; descriptions and
// further texts were converted to ANSI when the list was loaded, except in the cover-scale
// list, which keeps the table's bytes.
class ListModel : public QAbstractTableModel
{
  public:
    ListModel(const std::vector<DictRow> &rows, bool oemTexts, QObject *parent)
        : QAbstractTableModel(parent), rows_(rows), oemTexts_(oemTexts)
    {
        for (const DictRow &row : rows)
            columns_ = std::max(columns_, int(row.size()));
        columns_ = std::max(columns_, 2);
    }
    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(rows_.size());
    }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : columns_; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid()) return {};
        return text(size_t(index.row()), size_t(index.column()));
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
        return section == 0 ? QString("Code") : section == 1 ? QString("Description") : QString();
    }
    QString text(size_t row, size_t column) const
    {
        const DictRow &r = rows_[row];
        if (column >= r.size() || r[column].isNil()) return {};
        const xbase::Value &v = r[column];
        if (!v.isString()) return fromAnsi(xbase::AllTrim(xbase::cValToChar(v)));
        return column == 0 || oemTexts_ ? platform::oemToUtf8(v.str()) : fromAnsi(v.str());
    }

  private:
    const std::vector<DictRow> &rows_;
    bool oemTexts_;
    int columns_ = 0;
};

std::vector<std::string> descriptions(const std::vector<DictRow> &rows)
{
    std::vector<std::string> out;
    out.reserve(rows.size());
    for (const DictRow &row : rows)
        out.push_back(dictText(row, 1));
    return out;
}

std::string capitalFirst(std::string text)
{
    if (!text.empty()) text[0] = platform::asciiUpper(text[0]);
    return text;
}

class PickList : public QObject
{
  public:
    PickList(int nList, const std::vector<DictRow> &rows, const std::string &current, QWidget *parent);
    // The chosen row.
    std::optional<size_t> run();

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void highlight(size_t row);
    void wholeRows();
    void choose();
    void showSearch();
    void showDescription();

    const std::vector<DictRow> &rows_;
    INCSEARCH search_;
    QDialog dialog_;
    ListModel *model_;
    QTableView *browse_;
    QLabel *searchLabel_;
    QLabel *description_;
    std::optional<size_t> chosen_;
};

PickList::PickList(int nList, const std::vector<DictRow> &rows, const std::string &current, QWidget *parent)
    : rows_(rows), search_(descriptions(rows)), dialog_(parent)
{
    dialog_.setObjectName("PickList_");
    dialog_.setWindowTitle(fromAnsi("Popup list for " + capitalFirst(platform::OemToAnsi(listTitle(nList)))));

    model_ = new ListModel(rows, nList == kCoverScales, &dialog_);
    browse_ = new QTableView(&dialog_);
    browse_->setObjectName("101");
    browse_->setModel(model_);
    browse_->setSelectionBehavior(QAbstractItemView::SelectRows);
    browse_->setSelectionMode(QAbstractItemView::SingleSelection);
    browse_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    browse_->setTabKeyNavigation(false);
    browse_->verticalHeader()->hide();
    browse_->setColumnWidth(0, 60);
    browse_->setColumnWidth(1, 400);
    // Whole rows only, the last shown column to the frame's edge.
    browse_->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    browse_->horizontalHeader()->setStretchLastSection(true);
    // The cover scales show their name only; other lists at most four columns.
    const int firstHidden = nList == kCoverScales ? 2 : 4;
    for (int column = firstHidden; column < model_->columnCount(); ++column)
        browse_->setColumnHidden(column, true);
    browse_->installEventFilter(this);

    searchLabel_ = new QLabel(&dialog_);
    searchLabel_->setObjectName("1010");
    description_ = new QLabel(&dialog_);
    description_->setObjectName("1020");
    description_->setWordWrap(true);

    auto *layout = new QVBoxLayout(&dialog_);
    auto *searchRow = new QHBoxLayout;
    searchRow->addWidget(new QLabel("Search:", &dialog_));
    searchRow->addWidget(searchLabel_, 1);
    layout->addLayout(searchRow);
    layout->addWidget(browse_, 1);
    layout->addWidget(description_);
    auto *buttons = new QHBoxLayout;
    QPushButton *ok = namedButton(&dialog_, "1", "&OK");
    QPushButton *cancel = namedButton(&dialog_, "2", "&Cancel");
    QPushButton *help = namedButton(&dialog_, "998", "&Help");
    buttons->addStretch();
    for (QPushButton *b : {ok, cancel, help})
        buttons->addWidget(b);
    layout->addLayout(buttons);
    dialog_.resize(560, 420);

    QObject::connect(ok, &QPushButton::clicked, &dialog_, [this] { choose(); });
    QObject::connect(cancel, &QPushButton::clicked, &dialog_, &QDialog::reject);
    QObject::connect(help, &QPushButton::clicked, &dialog_, [] { MYHELPTOPIC(83); });
    QObject::connect(browse_, &QTableView::doubleClicked, &dialog_, [this] { choose(); });
    QObject::connect(browse_->selectionModel(), &QItemSelectionModel::currentRowChanged, &dialog_,
                     [this] { showDescription(); });

    // The row of the current value; without one the second row, so a new value does not
    // silently take the first code.
    const std::string value = xbase::AllTrim(current);
    const auto preset = std::find_if(
        rows.begin(), rows.end(), [&](const DictRow &row) { return xbase::AllTrim(listCode(row)) == value; });
    if (preset != rows.end())
        highlight(size_t(preset - rows.begin()));
    else
        highlight(rows.size() > 1 ? 1 : 0);
    showSearch();
    showDescription();
    browse_->setFocus();
}

std::optional<size_t> PickList::run()
{
    if (dialog_.exec() != QDialog::Accepted) return std::nullopt;
    return chosen_;
}

void PickList::highlight(size_t row)
{
    const QModelIndex index = model_->index(int(row), 0);
    browse_->setCurrentIndex(index);
    browse_->scrollTo(index, QAbstractItemView::PositionAtCenter);
}

// Scrolled to its end, a view lines its last row up with the bottom: the browse is made as
// high as a number of whole rows, so the top row is never cut under the header.
void PickList::wholeRows()
{
    const int row = browse_->verticalHeader()->defaultSectionSize();
    const int spare = row > 0 ? browse_->viewport()->height() % row : 0;
    if (spare > 0) dialog_.resize(dialog_.width(), dialog_.height() - spare);
    if (browse_->currentIndex().isValid())
        browse_->scrollTo(browse_->currentIndex(), QAbstractItemView::PositionAtCenter);
}

void PickList::choose()
{
    const QModelIndex index = browse_->currentIndex();
    if (!index.isValid()) return;
    chosen_ = size_t(index.row());
    dialog_.accept();
}

void PickList::showSearch()
{
    searchLabel_->setText(fromAnsi(search_.label()));
}

void PickList::showDescription()
{
    const QModelIndex index = browse_->currentIndex();
    description_->setText(index.isValid() ? model_->text(size_t(index.row()), 1) : QString());
}

// Enter chooses. The page and arrow keys move the browse as usual; every other key with a
// character goes to the search, so the browse's own keyboard search never runs.
bool PickList::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == browse_ && event->type() == QEvent::Show)
        QTimer::singleShot(0, browse_, [this] { wholeRows(); });
    // The row is centred once the browse has its size; before, the view guesses its height.
    if (watched == browse_ && event->type() == QEvent::Resize && browse_->currentIndex().isValid())
        browse_->scrollTo(browse_->currentIndex(), QAbstractItemView::PositionAtCenter);
    if (watched != browse_ || event->type() != QEvent::KeyPress) return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    int nKey = 0;
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        choose();
        return true;
    case Qt::Key_Backspace:
        nKey = INCSEARCH::kBackspace;
        break;
    case Qt::Key_Space:
        nKey = INCSEARCH::kSpace;
        break;
    default: {
        if (key->text().size() != 1 || !key->text()[0].isPrint()) return false;
        const std::optional<std::string> ansi = toAnsi(key->text());
        if (!ansi || ansi->size() != 1) return true;
        nKey = static_cast<unsigned char>((*ansi)[0]);
    }
    }
    if (const auto row = search_.key(nKey)) highlight(*row);
    showSearch();
    return true;
}

// What a line edit holds, as the list's codes are stored.
std::string editValue(const QLineEdit &edit)
{
    platform::Encoded e = platform::utf8ToOem(edit.text());
    return e.ok ? e.bytes : std::string();
}

std::optional<std::string> pick(int nList, const std::string &current, QWidget *parent)
{
    const GLOBAL *global = OGLOBAL();
    if (!global || nList < 1 || size_t(nList) > global->aHelpLst.size() ||
        global->aHelpLst[size_t(nList) - 1].empty()) {
        prompt().alert("Popup list is empty");
        return std::nullopt;
    }
    const std::vector<DictRow> &rows = global->aHelpLst[size_t(nList) - 1];
    PickList list(nList, rows, current, parent);
    const auto row = list.run();
    if (!row) return std::nullopt;
    return listCode(rows[*row]);
}

} // namespace

std::string POPUP(int nList, QLineEdit *edit)
{
    if (!edit) return POPUP(nList, std::string());
    const std::string current = editValue(*edit);
    const auto chosen = pick(nList, current, edit->window());
    if (!chosen) return current;
    edit->setText(platform::oemToUtf8(*chosen));
    edit->setFocus();
    return *chosen;
}

std::string POPUP(int nList, const std::string &value, QWidget *parent)
{
    return pick(nList, value, parent).value_or(value);
}

std::string BUTTONCLICK(int nPopup, QLineEdit *edit)
{
    if (nPopup > 0) return POPUP(nPopup, edit);
    if (nPopup == -1 || nPopup == -3) return REF_CODE(edit);
    if (nPopup == 0) prompt().alert("No popup list available");
    return edit ? editValue(*edit) : std::string();
}

std::string BUTTONCLICK(int nPopup, const std::string &value, QWidget *parent)
{
    if (nPopup > 0) return POPUP(nPopup, value, parent);
    if (nPopup == -1 || nPopup == -3) return REF_CODE(value, parent);
    if (nPopup == 0) prompt().alert("No popup list available");
    return value;
}

} // namespace core::ui
