// The comparison dialog runs the comparison inside its own event loop: the meter lets
// events through after each source relevé, so "&Stop" is heard mid-run.
#include "analysis/ui/compare_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/ui/ansi_text.h"
#include "core/ui/column_fit.h"
#include "core/ui/dialog_parts.h"
#include "core/ui/help_topic.h"

#include <memory>

namespace analysis::ui
{

namespace
{

// Shows the comparison's two windows and registers them for TCOMPARE's use. The dialog copies the
// options from TCOMPARE into its controls when built, and back when Execute is clicked. Calculate
// then runs inside that click, reporting progress through a callback, and Rows() fills the result
// table afterwards. A double click or Enter on a result goes to View2Rel with its row and column.
// One QtCompareWindows object, held by installed(), stands between TCOMPARE and these windows from
// installCompareWindows until removeCompareWindows.
constexpr int kHelpTopic = 6;

// Enter on a result cell opens the view as a double click does.
class ResultBrowse : public QTableWidget
{
  public:
    using QTableWidget::QTableWidget;
    // Called with the row and column of the current cell; while it is empty, Enter is left to the
    // table.
    std::function<void(int, int)> onEnter;

  protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // Returning without the base class keeps the key from travelling on to the dialog, where
        // it would click the default button, Execute, and start a new run.
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && onEnter && currentItem()) {
            onEnter(currentRow(), currentColumn());
            return;
        }
        QTableWidget::keyPressEvent(event);
    }
};

// Gives back the same pointer in its own type, so that a widget can be created, named and stored
// in one expression.
template <class T> T *named(T *w, const char *id)
{
    w->setObjectName(id);
    return w;
}

class QtCompareWindows : public CompareWindows
{
  public:
    explicit QtCompareWindows(QWidget *parent) : parent_(parent) {}
    void compareDialog(TCOMPARE &compare, const std::string &caption) override
    {
        CompareDialog dialog(compare, caption, parent_.data());
        dialog.exec();
    }
    void compareReleves(const ReleveLines &source, const ReleveLines &target) override
    {
        // Over an open modal dialog the window takes that dialog as its parent, so that it comes
        // in front of it and can be used; without one it opens over the main parent.
        showCompareReleves(source, target,
                           QApplication::activeModalWidget() ? QApplication::activeModalWidget()
                                                             : parent_.data());
    }

  private:
    // Becomes null when the parent window is destroyed, so that a later dialog opens without a
    // parent instead of with a dangling one.
    QPointer<QWidget> parent_;
};

std::unique_ptr<QtCompareWindows> &installed()
{
    static std::unique_ptr<QtCompareWindows> windows;
    return windows;
}

} // namespace

CompareDialog::CompareDialog(TCOMPARE &compare, const std::string &caption, QWidget *parent)
    : QDialog(parent), compare_(compare)
{
    setObjectName("Compare_Dialog");
    setWindowTitle(core::ui::fromAnsi(caption));
    auto *layout = new QVBoxLayout(this);
    auto *options = new QHBoxLayout;

    auto *calculation = new QGroupBox("Calculation", this);
    auto *calcLayout = new QVBoxLayout(calculation);
    // Method 2 selects qualitative, and another value quantitative; execute() writes back 2 or 1.
    quantitative_ = named(new QRadioButton("Qua&ntitative", calculation), "103");
    qualitative_ = named(new QRadioButton("Qua&litative", calculation), "104");
    (compare_.nMethod == 2 ? qualitative_ : quantitative_)->setChecked(true);
    calcLayout->addWidget(quantitative_);
    calcLayout->addWidget(qualitative_);
    options->addWidget(calculation);

    auto *restrict = new QGroupBox("Restrict comparison", this);
    auto *restrictLayout = new QVBoxLayout(restrict);
    year_ = named(new QCheckBox("&Year", restrict), "106");
    locality_ = named(new QCheckBox("&Locality", restrict), "107");
    year_->setChecked(compare_.lYear);
    locality_->setChecked(compare_.lHok);
    // Can be changed only when lDutch is set; setRunning repeats this condition when it enables
    // the controls again.
    locality_->setEnabled(compare_.lDutch);
    restrictLayout->addWidget(year_);
    restrictLayout->addWidget(locality_);
    options->addWidget(restrict);

    layers_ = named(new QCheckBox("Take vegetation &layers into account", this), "109");
    layers_->setChecked(compare_.lLayers);
    options->addWidget(layers_);
    layout->addLayout(options);

    auto *browse = new ResultBrowse(0, 5, this);
    browse_ = named<QTableWidget>(browse, "111");
    browse_->setHorizontalHeaderLabels(
        {"Source releve", "Target releve 1", "Target releve 2", "Target releve 3", "Target releve 4"});
    browse_->setColumnWidth(0, 80);
    for (int c = 1; c <= 4; ++c)
        browse_->setColumnWidth(c, 95);
    browse_->verticalHeader()->hide();
    browse_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The design's widths are the least; a caption wider in this font widens its column.
    core::ui::fitColumns(*browse_);
    // Measured after fitColumns, so that the minimum covers the widened columns too.
    browse_->setMinimumWidth(core::ui::columnsWidth(*browse_));
    layout->addWidget(browse_);

    auto *tools = new QHBoxLayout;
    save_ = core::ui::namedButton(this, "110", "&Save");
    save_->setToolTip("Save index values to a file");
    // There is nothing to save before a run; setRunning enables the button once the table has
    // rows.
    save_->setEnabled(false);
    meter_ = named(new QProgressBar(this), "108");
    meter_->setRange(0, 100);
    meter_->setValue(0);
    tools->addWidget(save_);
    tools->addWidget(meter_, 1);
    layout->addLayout(tools);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    execute_ = core::ui::namedButton(this, "1", "&Execute");
    close_ = core::ui::namedButton(this, "2", "&Close");
    help_ = core::ui::namedButton(this, "998", "&Help");
    execute_->setDefault(true);
    for (QPushButton *b : {execute_, close_, help_})
        buttons->addWidget(b);
    layout->addLayout(buttons);

    connect(execute_, &QPushButton::clicked, this, [this] { execute(); });
    connect(close_, &QPushButton::clicked, this, [this] { stopOrClose(); });
    connect(help_, &QPushButton::clicked, this, [] { core::ui::MYHELPTOPIC(kHelpTopic); });
    connect(save_, &QPushButton::clicked, this, [this] { compare_.Save(); });
    // Shared by the double click and Enter. Both count from 0, with column 0 the source relevé and
    // 1 to 4 its targets.
    auto view = [this](int row, int column) { compare_.View2Rel(row, column); };
    connect(browse_, &QTableWidget::cellDoubleClicked, this, view);
    browse->onEnter = view;
}

void CompareDialog::setRunning(bool running)
{
    running_ = running;
    // The close button is left out because it serves as Stop during a run. Locality and Save
    // follow below, since each has a further condition for being enabled.
    for (QWidget *w : std::initializer_list<QWidget *>{quantitative_, qualitative_, year_, layers_, browse_,
                                                       execute_, help_})
        w->setEnabled(!running);
    locality_->setEnabled(!running && compare_.lDutch);
    save_->setEnabled(!running && browse_->rowCount() > 0);
}

void CompareDialog::execute()
{
    // The choices are copied before the run starts, and the controls are then disabled, so they
    // cannot change while Calculate is busy.
    compare_.nMethod = qualitative_->isChecked() ? 2 : 1;
    compare_.lYear = year_->isChecked();
    compare_.lHok = locality_->isChecked();
    compare_.lLayers = layers_->isChecked();
    browse_->setRowCount(0);
    // Must come before Calculate: its callback handles events, and an enabled Execute button could
    // then start a second run inside the first.
    setRunning(true);
    close_->setText("&Stop");
    compare_.Calculate([this](long long done, long long total) {
        // Whole percentages, rounded down: 3 of 8 gives 37. A total of 0 shows 0 instead of
        // dividing by it.
        meter_->setValue(total > 0 ? int(done * 100 / total) : 0);
        QApplication::processEvents();
    });
    // The table is filled before setRunning(false), which looks at the number of rows to decide
    // whether Save is enabled.
    fillBrowse();
    close_->setText("E&xit");
    setRunning(false);
}

void CompareDialog::stopOrClose()
{
    // During a run only the flag is set, as Calculate's callback still uses the dialog's widgets;
    // the dialog is closed by a later click.
    if (running_)
        compare_.lEnd = true;
    else
        reject();
}

void CompareDialog::fillBrowse()
{
    const std::vector<ResultRow> rows = compare_.Rows();
    // The rows must exist before setItem can fill them. The table then owns the items, and setting
    // the row count to 0 deletes them.
    browse_->setRowCount(int(rows.size()));
    for (size_t r = 0; r < rows.size(); ++r) {
        browse_->setItem(int(r), 0, new QTableWidgetItem(core::ui::fromAnsi(rows[r].releve)));
        // Slot 0 goes to column 1, "Target releve 1", because column 0 holds the source relevé.
        for (size_t k = 0; k < 4; ++k)
            browse_->setItem(int(r), int(k + 1), new QTableWidgetItem(core::ui::fromAnsi(rows[r].slot[k])));
    }
}

void showCompareReleves(const ReleveLines &source, const ReleveLines &target, QWidget *parent)
{
    QDialog dialog(parent);
    dialog.setObjectName("Compare_Releves");
    dialog.setWindowTitle("Comparing most likely releves");
    auto *layout = new QVBoxLayout(&dialog);
    auto *columns = new QHBoxLayout;
    auto side = [&](const ReleveLines &releve, const char *textId, const char *listId) {
        auto *box = new QVBoxLayout;
        box->addWidget(named(new QLabel(core::ui::fromAnsi("Releve: " + releve.releve), &dialog), textId));
        // Name and cover in columns of their own, so that the covers line up and no name is cut.
        auto *list = named(new QTreeWidget(&dialog), listId);
        list->setColumnCount(2);
        list->setHeaderHidden(true);
        list->setRootIsDecorated(false);
        for (const std::string &line : releve.lines) {
            const QString text = core::ui::fromAnsi(line);
            // Split at the first tab: "Abc", a tab and "5" give the cells "Abc" and "5". A line
            // without a tab goes whole into the first column and leaves the second empty.
            const qsizetype tab = text.indexOf('\t');
            list->addTopLevelItem(new QTreeWidgetItem(
                {tab < 0 ? text : text.left(tab), tab < 0 ? QString() : text.mid(tab + 1)}));
        }
        list->resizeColumnToContents(0);
        list->resizeColumnToContents(1);
        // Both columns, the frame on either side and room for a vertical scroll bar, so that the
        // bar does not cover the covers when the list is long.
        list->setMinimumWidth(list->columnWidth(0) + list->columnWidth(1) + 2 * list->frameWidth() +
                              list->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
        box->addWidget(list);
        columns->addLayout(box);
    };
    side(source, "1001", "101");
    side(target, "1102", "102");
    layout->addLayout(columns);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *close = core::ui::namedButton(&dialog, "1", "&Close");
    close->setDefault(true);
    QObject::connect(close, &QPushButton::clicked, &dialog, &QDialog::accept);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    dialog.exec();
}

void removeCompareWindows()
{
    // The registration is withdrawn before the object is destroyed, so that no pointer to a
    // deleted object stays behind.
    setCompareWindows(nullptr);
    installed().reset();
}

void installCompareWindows(QWidget *parent)
{
    // installed() owns the object and setCompareWindows gets a plain pointer, so the object has to
    // live as long as it is registered.
    installed() = std::make_unique<QtCompareWindows>(parent);
    setCompareWindows(installed().get());
}

} // namespace analysis::ui
