// The header-column dialogs: the range, the options of each fill, and the meter of the run.
#include "database/ui/header_columns_dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

#include "core/ui/ansi_text.h"
#include "core/ui/dialog_parts.h"
#include "core/ui/help_topic.h"
#include "database/ui/db_dialog_parts.h"

#include <memory>

namespace database::ui
{

namespace
{

// Builds and runs three modal dialogs that gather the options of a column fill and then perform
// that fill while they are still open. Each public method creates a Frame on its stack, adds its
// own option widgets between the range rows and the closing rows, and hands Frame::exec a function
// that reads those widgets back into the form. The click on the add button drives the rest: range
// and options are collected into a copy, the range is checked, the caller's form is updated and
// the run callback is called with the meter. The running flag decides whether the cancel button
// closes the dialog or asks the run to stop.
QCheckBox *numberedCheck(QWidget *parent, const char *id, const char *caption, bool checked)
{
    auto *box = new QCheckBox(caption, parent);
    box->setObjectName(id);
    box->setChecked(checked);
    return box;
}

// What every dialog of the three shares: the range row, the meter, the closing buttons and
// the run behind "&Add".
struct Frame {
    // Held by value, so the dialog and its child widgets live exactly as long as the Frame. The
    // lambdas connected to it capture this or locals of the calling method, which works because
    // the dialog is only open inside exec.
    QDialog dialog;
    QGridLayout *grid = nullptr;
    QLineEdit *min = nullptr, *max = nullptr;
    QPushButton *add = nullptr, *cancel = nullptr;
    QProgressBar *bar = nullptr;
    QLabel *text = nullptr;
    // True only during the run callback; the cancel handler reads it to choose between stopping
    // and closing.
    bool running = false;
    std::unique_ptr<DialogMeter> meter;

    // Builds the parts common to the dialogs but places only the range fields, in grid rows 0 and
    // 1. The meter text, bar and buttons are placed later by finish, because the number of option
    // rows differs per dialog.
    Frame(QWidget *parent, const char *name, const char *title, const ReleveRangeForm &range,
          const char *barId, int helpTopic)
        : dialog(parent)
    {
        dialog.setObjectName(name);
        dialog.setWindowTitle(title);
        grid = new QGridLayout(&dialog);
        min = numberedEdit(&dialog, "128", range.min, "999999");
        max = numberedEdit(&dialog, "129", range.max, "999999");
        labelledRow(*grid, 0, "Min.", min);
        labelledRow(*grid, 1, "Max.", max);
        text = new QLabel(&dialog);
        text->setObjectName("1010");
        bar = new QProgressBar(&dialog);
        bar->setObjectName(barId);
        bar->setRange(0, 100);
        bar->setValue(0);
        meter = std::make_unique<DialogMeter>(bar, text);
        auto *help = core::ui::namedButton(&dialog, "998", "&Help");
        QObject::connect(help, &QPushButton::clicked, &dialog,
                         [helpTopic] { core::ui::MYHELPTOPIC(helpTopic); });
        buttons = core::ui::closingButtons(dialog, "&Add", add, {help});
        // The cancel button is looked up by its object name "2", so it must already exist here,
        // which is why closingButtons is called first.
        cancel = dialog.findChild<QPushButton *>("2");
        if (cancel) {
            // While the fill runs, "&Cancel" stops it instead of closing the dialog.
            cancel->disconnect();
            // Setting the stop flag does not close the dialog; it closes when the run callback
            // returns and the add handler accepts it.
            QObject::connect(cancel, &QPushButton::clicked, &dialog, [this] {
                if (running)
                    meter->stop = true;
                else
                    dialog.reject();
            });
        }
    }
    // Lays out the last rows (text, bar, buttons) below row `row`.
    void finish(int row)
    {
        // Takes three grid rows starting at the given one, so callers pass the first row after
        // their last option: finish(6) puts the text in row 6, the bar in 7 and the buttons in 8.
        grid->addWidget(text, row, 0, 1, 2);
        grid->addWidget(bar, row + 1, 0, 1, 2);
        grid->addLayout(buttons, row + 2, 0, 1, 2);
    }
    ReleveRangeForm range() const
    {
        return {min->text().trimmed().toStdString(), max->text().trimmed().toStdString()};
    }

    // Returns true when a fill was started, also if it was stopped midway, and false when the
    // dialog was closed without one. Call it once per Frame, since each call adds another handler
    // to the add button.
    template <class Form>
    bool exec(Form &form, const std::function<void(Form &)> &collect,
              const std::function<bool(const ReleveRangeForm &)> &check, const ColumnRun<Form> &run)
    {
        bool ran = false;
        QObject::connect(add, &QPushButton::clicked, &dialog, [&] {
            // Works on a copy so that a range refused by check leaves the caller's form as it was.
            // The copy also carries over form members that collect does not touch.
            Form chosen = form;
            chosen.range = range();
            collect(chosen);
            // Returning here keeps the dialog open with its entries, so the range can be corrected
            // and the add button pressed again.
            if (!check(chosen.range)) return;
            form = chosen;
            // Must be set before run, which executes inside this click handler; a cancel click
            // handled during the run would otherwise reject the dialog under it.
            running = true;
            // Prevents a second run from being started while the first is still in progress. It is
            // not enabled again because the dialog closes after the run.
            add->setEnabled(false);
            run(form, *meter);
            running = false;
            ran = true;
            dialog.accept();
        });
        dialog.exec();
        return ran;
    }

    // Set in the constructor and without a place in the grid until finish adds it, so finish has
    // to be called before exec.
    QHBoxLayout *buttons = nullptr;
};

} // namespace

bool QtHeaderColumnWindows::addDiversity(DiversityForm &form,
                                         const std::function<bool(const ReleveRangeForm &)> &check,
                                         const ColumnRun<DiversityForm> &run)
{
    Frame f(parent_, "add_diversity", "Add diversity index values", form.range, "110", 134);
    const std::array<std::pair<const char *, const char *>, 4> boxes{
        {{"118", "Richness"},
         {"119", "Shannon diversity"},
         {"120", "Evenness"},
         {"121", "Simpson's index of diversity"}}};
    std::array<QCheckBox *, 4> checks{};
    // Position i ties together the caption, the check box and form.columns[i], so reordering the
    // captions changes which column a tick selects. The boxes take grid rows 2 to 5, hence
    // finish(6) below.
    for (size_t i = 0; i < boxes.size(); ++i) {
        checks[i] = numberedCheck(&f.dialog, boxes[i].first, boxes[i].second, form.columns[i]);
        f.grid->addWidget(checks[i], int(2 + i), 0, 1, 2);
    }
    // At least one index has to be ticked before the fill can be started.
    const auto enable = [&] {
        f.add->setEnabled(
            std::any_of(checks.begin(), checks.end(), [](QCheckBox *c) { return c->isChecked(); }));
    };
    for (QCheckBox *c : checks)
        QObject::connect(c, &QCheckBox::toggled, &f.dialog, enable);
    // Connections react only to later changes, so the state for the initial ticks is set by this
    // direct call.
    enable();
    f.finish(6);
    return f.exec<DiversityForm>(
        form,
        [&](DiversityForm &chosen) {
            for (size_t i = 0; i < checks.size(); ++i)
                chosen.columns[i] = checks[i]->isChecked();
        },
        check, run);
}

bool QtHeaderColumnWindows::addIndicators(IndicatorForm &form,
                                          const std::function<bool(const ReleveRangeForm &)> &check,
                                          const ColumnRun<IndicatorForm> &run)
{
    Frame f(parent_, "_Replace_Item_Extra", "Add indicator values", form.range, "112", 14);
    auto *scaling = new QGroupBox("Scaling cover values", &f.dialog);
    auto *scalingRows = new QVBoxLayout(scaling);
    const std::array<std::pair<const char *, const char *>, 3> methods{
        {{"114", "Absence/Presence"}, {"115", "Ordinal (0-9)"}, {"122", "Percentages (0-100)"}}};
    std::array<QRadioButton *, 3> radios{};
    for (size_t i = 0; i < methods.size(); ++i) {
        radios[i] = new QRadioButton(methods[i].second, scaling);
        radios[i]->setObjectName(methods[i].first);
        // The form counts methods from 1 while the array counts from 0: method 2 checks radios[1],
        // "Ordinal (0-9)". A value outside 1 to 3 leaves no button checked.
        radios[i]->setChecked(form.method == int(i + 1));
        scalingRows->addWidget(radios[i]);
    }
    f.grid->addWidget(scaling, 2, 0, 1, 2);
    auto *items = new QListWidget(&f.dialog);
    items->setObjectName("116");
    items->setSelectionMode(QAbstractItemView::MultiSelection);
    for (const std::string &item : form.items)
        items->addItem(core::ui::fromAnsi(core::ui::trimRight(item)));
    // The chosen entries are row numbers counted from 0. Numbers that do not fit the present list
    // are skipped, because item() would return null for them.
    for (const int chosen : form.chosen)
        if (chosen >= 0 && chosen < items->count()) items->item(chosen)->setSelected(true);
    labelledRow(*f.grid, 3, "Ecological items", items);
    const std::array<std::pair<const char *, const char *>, 4> statistics{
        {{"118", "Mean"}, {"119", "Standard deviation"}, {"120", "Median"}, {"121", "# of observations"}}};
    std::array<QCheckBox *, 4> stats{};
    for (size_t i = 0; i < statistics.size(); ++i) {
        stats[i] = numberedCheck(&f.dialog, statistics[i].first, statistics[i].second, form.statistics[i]);
        f.grid->addWidget(stats[i], int(4 + i), 0, 1, 2);
    }
    QCheckBox *combine = numberedCheck(&f.dialog, "103", "Combine vegetation layers", form.combine);
    f.grid->addWidget(combine, 8, 0, 1, 2);
    auto *layers = new QGroupBox("Exclude vegetation layers", &f.dialog);
    auto *layerRows = new QGridLayout(layers);
    static const std::array<const char *, 10> kLayers{
        "0 No layer",      "1 Tree layer 1", "2 Tree layer 2", "3 Tree layer 3", "4 Shrub layer 1",
        "5 Shrub layer 2", "6 Herb layer",   "7 Juvenile",     "8 Seedling",     "9 Moss layer"};
    std::array<QCheckBox *, 10> excluded{};
    for (size_t i = 0; i < kLayers.size(); ++i) {
        // Gives the ids "301" to "310" for layers 0 to 9. The string is a named local so that its
        // characters stay valid while numberedCheck reads them.
        const std::string id = std::to_string(301 + i);
        excluded[i] = numberedCheck(layers, id.c_str(), kLayers[i], form.excluded[i]);
        // Fills two columns of five, going down first: layer 7 lands in row 2 of column 1.
        layerRows->addWidget(excluded[i], int(i % 5), int(i / 5));
    }
    f.grid->addWidget(layers, 9, 0, 1, 2);
    auto *groupBox = new QGroupBox("Species groups to include", &f.dialog);
    auto *groupRows = new QGridLayout(groupBox);
    static const std::array<const char *, 6> kGroups{"Vascular plants", "Stoneworts", "Mosses",
                                                     "Lichens",         "Mushrooms",  "Algae"};
    std::array<QCheckBox *, 6> groups{};
    for (size_t i = 0; i < kGroups.size(); ++i) {
        const std::string id = std::to_string(105 + i);
        groups[i] = numberedCheck(groupBox, id.c_str(), kGroups[i], form.groups[i]);
        // A disabled group box still shows its tick, and that tick is written back unchanged when
        // the options are collected.
        groups[i]->setEnabled(form.groupsEnabled);
        // Two columns of three, filled downwards: index 4, "Mushrooms", goes to row 1 of column 1.
        groupRows->addWidget(groups[i], int(i % 3), int(i / 3));
    }
    f.grid->addWidget(groupBox, 10, 0, 1, 2);
    // A run needs both an ecological item and a statistic, so the handler is connected to the list
    // as well as to the statistic boxes. The layer and species group boxes have no influence on
    // it.
    const auto enable = [&] {
        f.add->setEnabled(
            !items->selectedItems().isEmpty() &&
            std::any_of(stats.begin(), stats.end(), [](QCheckBox *c) { return c->isChecked(); }));
    };
    for (QCheckBox *c : stats)
        QObject::connect(c, &QCheckBox::toggled, &f.dialog, enable);
    QObject::connect(items, &QListWidget::itemSelectionChanged, &f.dialog, enable);
    enable();
    f.finish(11);
    return f.exec<IndicatorForm>(
        form,
        [&](IndicatorForm &chosen) {
            // If no radio button is checked, the method already in the copied form stays.
            for (size_t i = 0; i < radios.size(); ++i)
                if (radios[i]->isChecked()) chosen.method = int(i + 1);
            // Cleared first because the copy still holds the previous selection. The loop then
            // stores the selected rows in ascending order, whatever order they were clicked in.
            chosen.chosen.clear();
            for (int i = 0; i < items->count(); ++i)
                if (items->item(i)->isSelected()) chosen.chosen.push_back(i);
            for (size_t i = 0; i < stats.size(); ++i)
                chosen.statistics[i] = stats[i]->isChecked();
            chosen.combine = combine->isChecked();
            for (size_t i = 0; i < excluded.size(); ++i)
                chosen.excluded[i] = excluded[i]->isChecked();
            for (size_t i = 0; i < groups.size(); ++i)
                chosen.groups[i] = groups[i]->isChecked();
        },
        check, run);
}

bool QtHeaderColumnWindows::addSpeciesGroups(SpeciesGroupsForm &form,
                                             const std::function<bool(const ReleveRangeForm &)> &check,
                                             const ColumnRun<SpeciesGroupsForm> &run)
{
    Frame f(parent_, "Add_Species_Groups", "Add species groups", form.range, "112", 14);
    auto *groups = new QListWidget(&f.dialog);
    groups->setObjectName("116");
    groups->setSelectionMode(QAbstractItemView::MultiSelection);
    for (const std::string &group : form.groups)
        groups->addItem(core::ui::fromAnsi(group));
    // Restores the earlier selection by row number, ignoring numbers outside the current list.
    for (const int chosen : form.chosen)
        if (chosen >= 0 && chosen < groups->count()) groups->item(chosen)->setSelected(true);
    labelledRow(*f.grid, 2, "Species groups", groups);
    // The selected groups are the only option here, so an empty selection alone blocks the add
    // button.
    const auto enable = [&] { f.add->setEnabled(!groups->selectedItems().isEmpty()); };
    QObject::connect(groups, &QListWidget::itemSelectionChanged, &f.dialog, enable);
    enable();
    f.finish(3);
    return f.exec<SpeciesGroupsForm>(
        form,
        [&](SpeciesGroupsForm &chosen) {
            // Replaces the copied selection with the rows now selected, numbered from 0 as in
            // form.groups.
            chosen.chosen.clear();
            for (int i = 0; i < groups->count(); ++i)
                if (groups->item(i)->isSelected()) chosen.chosen.push_back(i);
        },
        check, run);
}

void installHeaderColumnDialogs(QWidget *parent)
{
    // Static because its address is handed out below and has to stay valid after this function
    // returns. A further call replaces the parent inside the same object, so the installed pointer
    // keeps working.
    static QtHeaderColumnWindows windows;
    windows = QtHeaderColumnWindows(parent);
    installHeaderColumnWindows(&windows);
}

} // namespace database::ui
