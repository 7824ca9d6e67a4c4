// The species child window of the header browse (OpenAbu, BarAbu, MsgAbu, RefreshAbu) and the
// multi-column view "View_Species".
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include "core/dbfaccess.h"
#include "core/global.h"
#include "core/globals.h"
#include "core/ui/ansi_text.h"
#include "core/ui/column_fit.h"
#include "mainwin/browse.h"
#include "mainwin/browse_abu.h"
#include "mainwin/browse_window.h"
#include "mainwin/frame.h"
#include "mainwin/toolbar.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"

namespace mainwin
{

namespace
{

// The species child closes only together with the header window: a user's close is refused
// while the header window is there (the browse deletes the child when it closes).
class CloseWithHeader : public QObject
{
  public:
    // The filter holds BROWSE by reference, so that object must outlive the subwindow, which is
    // the filter's parent and deletes it.
    CloseWithHeader(QObject *parent, BROWSE &browse) : QObject(parent), browse_(browse) {}
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Ignoring the event and returning true keeps it from the subwindow, so its
        // delete-on-close never starts. Once oWndHab is null the event passes on and the child
        // closes normally.
        if (event->type() == QEvent::Close && browse_.oWndHab) {
            event->ignore();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    BROWSE &browse_;
};

// Null when there is no view and also when the view carries a model of another class, so callers
// test the result before use.
SpeciesModel *speciesModelOf(const BROWSE &browse)
{
    return browse.oBrwAbu ? qobject_cast<SpeciesModel *>(browse.oBrwAbu->model()) : nullptr;
}

// The body exists only after OpenAbu has set oWndAbu; BarAbu and MsgAbu do nothing when this gives
// null.
QWidget *childBody(const BROWSE &browse)
{
    return browse.oWndAbu ? browse.oWndAbu->widget() : nullptr;
}

// "Rec: " with the current species row and the rows of the relevé. The rows are those the
// child read for the relevé: the species tag's own position and count would count its leaves,
// all of them (tens of millions of keys) after any change to the tag.
std::string abuCounter(const BROWSE &browse)
{
    const SpeciesModel *model = speciesModelOf(browse);
    const int count = model ? model->rowCount() : 0;
    const QModelIndex current = browse.oBrwAbu ? browse.oBrwAbu->currentIndex() : QModelIndex();
    // Model rows count from 0, the counter from 1: the third of 12 rows gives "Rec: 3/12". With no
    // current row the position falls back to the count, giving "Rec: 12/12", or "Rec: 0/0" for an
    // empty relevé.
    const int at = current.isValid() ? current.row() + 1 : count;
    return "Rec: " + std::to_string(at) + "/" + std::to_string(count);
}

} // namespace

// Builds the child in a fixed order: view and model first, then the subwindow stored in oWndAbu,
// then the bars that look it up there, and the first RefreshAbu only when the counter label and
// the row-change connection exist. The lambdas capture this BROWSE, so it must outlive the view.
void BROWSE::OpenAbu(QMdiArea *mdi)
{
    // Without an argument the header window's area is used. If that is missing too, the subwindow
    // is shown outside any MDI area and gets no geometry here.
    QMdiArea *area = mdi ? mdi : (oWndHab ? oWndHab->mdiArea() : nullptr);
    auto *body = new QWidget;
    body->setObjectName("SpeciesChild");
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *view = new QTableView(body);
    view->setObjectName("SpeciesBrowse");
    // The view is the model's parent, so the model goes with it; speciesModelOf finds it again
    // through oBrwAbu.
    auto *model = new SpeciesModel(view);
    model->foreground = nClrFore;
    model->background = nClrBack;
    view->setModel(model);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->verticalHeader()->hide();
    view->verticalHeader()->setDefaultSectionSize(18);
    view->horizontalHeader()->setHighlightSections(false);
    oBrwAbu = view;
    layout->addWidget(view, 1);

    auto *sub = new QMdiSubWindow;
    sub->setObjectName("SpeciesWindow");
    sub->setWindowIcon(bitmapIcon("Browse"));
    sub->setWidget(body);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->installEventFilter(new CloseWithHeader(sub, *this));
    oWndAbu = sub;
    // BarAbu inserts its tool bar at the top of the layout and MsgAbu appends at the bottom, so
    // the table added above ends up between them.
    BarAbu();
    MsgAbu();
    if (area) {
        area->addSubWindow(sub);
        // The child takes a strip of 255 pixels at the right edge, 40 from the top. With a window
        // of 1024 by 768 that is x 769 and height 768 - 125 - 40 = 603; a window height of 200
        // would leave 35, which is raised to 100.
        if (const core::GLOBAL *global = core::OGLOBAL(); global && global->nWinWidth > 0)
            sub->setGeometry(global->nWinWidth - 255, 40, 255, std::max(100, global->nWinHeigth - 125 - 40));
    }

    QObject::connect(view, &QTableView::doubleClicked, view, [] {
        if (browseCommands().editSpecies) browseCommands().editSpecies();
    });
    // This has to follow setModel, which gives the view a new selection model; a connection made
    // earlier would hang on the old one. The slot keeps "abu" on the record of the selected row
    // and the counter in step with it.
    QObject::connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, view,
                     [this, model](const QModelIndex &current) {
                         xbase::WorkArea *abu = core::workspace().find("abu");
                         // A view row is not a record number: recordAt translates it through the
                         // records the model read at its last refresh.
                         if (abu && current.isValid()) abu->goTo(model->recordAt(current.row()));
                         if (oRecordAbu) oRecordAbu->setText(QString::fromStdString(abuCounter(*this)));
                     });
    RefreshAbu();
    view->setColumnWidth(0, 170);
    view->setColumnWidth(1, 30);
    view->setTextElideMode(Qt::ElideMiddle);
    core::ui::keepColumnsFitted(*view);
    sub->show();
    // The species child comes last: the windows take their default places once it is there.
    if (MainFrame *frame = mainFrame()) {
        frame->setChildWindow(core::FramePort::Child::SpeciesBrowse, sub);
        // The default places are set only while nMozaiek is 0, and after the frame has been given
        // the child.
        if (core::GLOBAL *global = core::OGLOBAL(); global && global->nMozaiek == 0) global->DefWindows();
    }
}

void BROWSE::BarAbu()
{
    QWidget *body = childBody(*this);
    if (!body) return;
    auto *bar = new QToolBar(body);
    bar->setObjectName("SpeciesBar");
    bar->setIconSize(QSize(26, 26));
    QAction *edit = bar->addAction(bitmapIcon("_edit"), "Edit species data");
    edit->setObjectName("_edit");
    edit->setStatusTip("Edit species data");
    // Whether the button is enabled is decided once, when the bar is built; the slot tests the
    // command again before it calls it.
    edit->setEnabled(bool(browseCommands().editSpecies));
    QObject::connect(edit, &QAction::triggered, bar, [] {
        if (browseCommands().editSpecies) browseCommands().editSpecies();
    });
    QAction *columns = bar->addAction(bitmapIcon("_columns"), "Multi column view");
    columns->setObjectName("_columns");
    columns->setStatusTip("Show species in a multi column view");
    QObject::connect(columns, &QAction::triggered, bar, [this] { MultiView(); });
    // The cast relies on OpenAbu giving the body a QVBoxLayout: insertWidget belongs to the box
    // layouts, not to QLayout.
    static_cast<QVBoxLayout *>(body->layout())->insertWidget(0, bar);
}

void BROWSE::MsgAbu()
{
    QWidget *body = childBody(*this);
    if (!body) return;
    auto *bar = new QStatusBar(body);
    bar->setObjectName("SpeciesMessages");
    bar->setSizeGripEnabled(false);
    auto *prompt = new ClickLabel("Species data", {}, bar);
    prompt->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    prompt->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    prompt->setObjectName("prompt");
    bar->addWidget(prompt, 1);
    auto *record = new ClickLabel({}, {}, bar);
    record->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    record->setObjectName("oRecordAbu");
    record->setNaturalWidth(120);
    bar->addPermanentWidget(record);
    // The row-change slot and RefreshAbu both write their text into this label.
    oRecordAbu = record;
    body->layout()->addWidget(bar);
}

// Scopes "abu" first and then lets the model read it, so the rows belong to the relevé "hab"
// stands on now. The result is true even when there are no rows or no child window.
bool BROWSE::RefreshAbu()
{
    // Override cursors stack, so this call needs exactly one matching restoreOverrideCursor before
    // the return.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const long releve = scopeSpecies();
    if (SpeciesModel *model = speciesModelOf(*this)) {
        // The colours are copied again at each refresh, so a change of nClrFore or nClrBack
        // reaches the model here.
        model->foreground = nClrFore;
        model->background = nClrBack;
        model->refresh(oCover);
        if (model->rowCount() > 0) oBrwAbu->selectRow(0);
    }
    // The row-change slot moves "abu" only when a valid row becomes current, so the area is put on
    // its first scoped row here in any case. The counter is written below for the same reason.
    if (xbase::WorkArea *abu = core::workspace().find("abu")) abu->goTop();
    if (oWndAbu) oWndAbu->setWindowTitle("Releve: " + QString::number(releve));
    if (oRecordAbu) oRecordAbu->setText(QString::fromStdString(abuCounter(*this)));
    QApplication::restoreOverrideCursor();
    return true;
}

// Collects the rows once and then only sorts and relists that copy; the tables are not read again
// while the dialog is open.
void BROWSE::MultiView()
{
    xbase::WorkArea *hab = core::workspace().find("hab");
    xbase::WorkArea *abu = core::workspace().find("abu");
    if (!hab || !abu || hab->eof()) return;
    core::TCOVER cover;
    const int scale = hab->fieldIndex("COVERSCALE");
    // The cover object is local and set to the scale of the current relevé; oCover is left alone.
    // A negative field index, for a table without COVERSCALE, gives an empty scale text.
    cover.Set(scale >= 0 ? std::string(hab->table().raw(scale)) : std::string());
    const core::FloraPort *flora = core::OFLORA();
    std::vector<MultiViewRow> rows = multiViewRows(flora ? flora->currentSpeciesList() : std::string(), cover);
    if (rows.empty()) {
        if (core::GLOBAL *global = core::OGLOBAL()) global->Beep();
        return;
    }
    const uint32_t at = abu->recNo();
    const long releve = long(hab->get("RELEVE_NR").num());

    QDialog dialog(oWndHab ? oWndHab.data() : nullptr);
    dialog.setObjectName("View_Species");
    dialog.setWindowTitle("View species of releve " + QString::number(releve));
    auto *layout = new QVBoxLayout(&dialog);
    auto *list = new QListWidget(&dialog);
    list->setObjectName("101");
    layout->addWidget(list);
    auto *buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    struct Choice {
        const char *id;
        const char *caption;
        MultiViewOrder order;
    };
    const Choice choices[] = {{"102", "&Unsorted", MultiViewOrder::Unsorted},
                              {"103", "Sort on &name", MultiViewOrder::Name},
                              {"104", "Sort on &cover", MultiViewOrder::Cover}};
    // Kept parallel to choices: button i belongs to choices[i], which show relies on when it
    // enables them.
    std::vector<QPushButton *> orderButtons;
    auto show = [&](MultiViewOrder order) {
        sortMultiView(rows, order);
        list->clear();
        for (const MultiViewRow &row : rows)
            list->addItem(core::ui::fromAnsi(row.line));
        // The button of the order on display is disabled and the others enabled: after a sort by
        // name "103" is off, "102" and "104" are on.
        for (size_t i = 0; i < orderButtons.size(); ++i)
            orderButtons[i]->setEnabled(choices[i].order != order);
    };
    for (const Choice &choice : choices) {
        auto *button = new QPushButton(choice.caption, &dialog);
        button->setObjectName(choice.id);
        buttons->addWidget(button);
        orderButtons.push_back(button);
        const MultiViewOrder order = choice.order;
        // The order is captured by value because it ends with each pass of the loop; show can be
        // captured by reference because it lives until exec has returned.
        QObject::connect(button, &QPushButton::clicked, &dialog, [&show, order] { show(order); });
    }
    auto *close = new QPushButton("&Close", &dialog);
    close->setObjectName("1");
    buttons->addWidget(close);
    QObject::connect(close, &QPushButton::clicked, &dialog, &QDialog::accept);
    // Called once the buttons exist, so the list is filled and "&Unsorted" starts out disabled.
    show(MultiViewOrder::Unsorted);
    dialog.exec();
    // exec runs its own event loop, in which "abu" may be moved; this returns it to the record
    // noted before the dialog was built.
    abu->goTo(at);
}

} // namespace mainwin
