// The saline-marsh key's windows.
#include "analysis/ui/ostrak_windows.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <memory>

#include "analysis/ui/dialog_meter.h"
#include "core/ui/ansi_text.h"
#include "core/ui/column_fit.h"
#include "core/ui/dialog_parts.h"
#include "core/ui/help_topic.h"

namespace analysis::ui
{

namespace
{

// Shows the key's two modal windows and hands them to the key through one registered adapter.
// installOstrakWindows creates the adapter and passes its pointer to setOstrakWindows; each call
// the key then makes builds a dialog on the stack and blocks in exec until it closes. The progress
// dialog calls the key's run inside the Execute click, on the GUI thread, so Cancel's click is
// handled only when events are processed during that run. The two buttons communicate through a
// pair of shared flags.
class QtOstrakWindows : public OstrakWindows
{
  public:
    explicit QtOstrakWindows(QWidget *parent) : parent_(parent) {}
    void dialog(const std::function<void(core::Progress &, bool &)> &run) override
    {
        OstrakDialog(run, parent_.data()).exec();
    }
    void result(const std::vector<TOstrak::DetailRow> &rows) override
    {
        OstrakResult(rows, parent_.data()).exec();
    }

  private:
    // Turns null when the parent widget is destroyed, so a later dialog opens without a parent
    // instead of using a dangling pointer.
    QPointer<QWidget> parent_;
};

std::unique_ptr<QtOstrakWindows> &installed()
{
    static std::unique_ptr<QtOstrakWindows> windows;
    return windows;
}

} // namespace

OstrakDialog::OstrakDialog(const std::function<void(core::Progress &, bool &)> &run, QWidget *parent)
    : QDialog(parent)
{
    setObjectName("_classify_ostrak");
    setWindowTitle("OSTRAK-2008 identification");
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(this);
    label->setObjectName("1010");
    label->setMinimumWidth(300);
    auto *bar = new QProgressBar(this);
    bar->setObjectName("101");
    bar->setRange(0, 100);
    bar->setValue(0);
    layout->addWidget(label);
    layout->addWidget(bar);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *execute = core::ui::namedButton(this, "1", "&Execute");
    auto *cancel = core::ui::namedButton(this, "2", "&Cancel");
    auto *help = core::ui::namedButton(this, "998", "&Help");
    execute->setDefault(true);
    for (QPushButton *b : {execute, cancel, help})
        buttons->addWidget(b);
    layout->addLayout(buttons);
    // The click handlers outlive this constructor, so the flags live on the heap and each handler
    // holds a share; plain locals captured by reference would be gone by the first click.
    auto running = std::make_shared<bool>(false);
    auto stop = std::make_shared<bool>(false);
    // Before a run Cancel closes the dialog. During one it only raises the flag, and the dialog
    // stays up until run returns and the Execute handler closes it.
    connect(cancel, &QPushButton::clicked, this, [this, running, stop] {
        *stop = true;
        if (!*running) reject();
    });
    connect(help, &QPushButton::clicked, this, [] { core::ui::MYHELPTOPIC(162); });
    connect(execute, &QPushButton::clicked, this, [this, run, running, stop, label, bar, execute, help] {
        *running = true;
        execute->setEnabled(false);
        help->setEnabled(false);
        bar->setEnabled(false);
        DialogMeter meter(*bar, *label, *stop);
        // run gets the very bool that Cancel sets, by reference. A stopped run also ends in
        // accept, so the result of exec does not tell it from a completed one.
        run(meter, *stop);
        *running = false;
        accept();
    });
}

OstrakResult::OstrakResult(const std::vector<TOstrak::DetailRow> &rows, QWidget *parent) : QDialog(parent)
{
    setObjectName("OSTRAK_RESULT");
    auto *layout = new QVBoxLayout(this);
    auto *table = new QTableWidget(int(rows.size()), 3, this);
    table->setObjectName("101");
    table->setHorizontalHeaderLabels({"Soortcode", "Bedekking (%)", "Soortgroepen"});
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    const QColor back(239, 239, 239); // colour 15724527
    for (size_t r = 0; r < rows.size(); ++r) {
        const std::string cells[3] = {rows[r].code, rows[r].cover, rows[r].groups};
        for (int c = 0; c < 3; ++c) {
            auto *item = new QTableWidgetItem(core::ui::fromAnsi(cells[c]));
            item->setBackground(back);
            table->setItem(int(r), c, item);
        }
    }
    table->setColumnWidth(0, 125);
    table->setColumnWidth(1, 70);
    table->setColumnWidth(2, 200);
    core::ui::fitColumns(*table);
    // Measured after fitColumns, so the minimum width follows the final column widths.
    table->setMinimumWidth(core::ui::columnsWidth(*table) + 4);
    layout->addWidget(table);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *close = core::ui::namedButton(this, "1", "&Close");
    close->setDefault(true);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
}

void installOstrakWindows(QWidget *parent)
{
    // The key's pointer is cleared before the adapter is deleted; the other order would leave the
    // key pointing at a destroyed object.
    if (!parent) {
        setOstrakWindows(nullptr);
        installed().reset();
        return;
    }
    // The static keeps ownership and the key gets a bare pointer, so a second call must register
    // again, as the old adapter is destroyed here.
    installed() = std::make_unique<QtOstrakWindows>(parent);
    setOstrakWindows(installed().get());
}

} // namespace analysis::ui
