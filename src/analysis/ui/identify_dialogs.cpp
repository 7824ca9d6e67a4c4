// The identification dialogs. While a run goes on every control but the status and Cancel
// is disabled; Cancel then sets the run's cancel flag, which stops the Cornell file, the
// outside program (its whole process group) and the storing.
#include "analysis/ui/identify_dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <memory>

#include "analysis/ui/dialog_meter.h"
#include "core/files.h"
#include "core/global.h"
#include "core/globals.h"
#include "core/prompt.h"
#include "core/ui/ansi_text.h"
#include "core/ui/dialog_parts.h"
#include "core/ui/help_topic.h"
#include "platform/ascii.h"

namespace analysis::ui
{

namespace
{

// Shows the ASSOCIA and SynDiaT dialogs and runs the identification from inside them.
// QtIdentifyDialogs reads the settings into IDENTIFY, opens the dialog, and writes the settings
// back only after a run. IdentifyDialogBase holds what both dialogs share: the folder row, the
// meter, the buttons and the steps of a run. A derived constructor makes its own controls,
// including save_, and then calls finish to lay out the rest. Execute leads through executeRun to
// the derived run, which stores the chosen system and starts ExecAssocia or ExecSyndiat with a
// meter and a cancel flag.
template <class T> T *named(T *w, const char *id)
{
    w->setObjectName(id);
    return w;
}

int indexOf(const std::vector<ReferenceSystem> &list, const std::string &wanted)
{
    // Upper and lower case are equal here, and either the stem or the name may match. The first
    // match counts; -1 means that there is none.
    const std::string w = platform::asciiLower(wanted);
    for (size_t i = 0; i < list.size(); ++i)
        if (platform::asciiLower(list[i].stem) == w || platform::asciiLower(list[i].name) == w) return int(i);
    return -1;
}

class QtIdentifyDialogs : public IdentifyDialogs
{
  public:
    explicit QtIdentifyDialogs(QWidget *parent) : parent_(parent) {}
    bool associa(IDENTIFY &identify) override
    {
        // Read before the dialog is built, because its constructor takes the initial state of the
        // controls from these fields.
        identify.readSettings();
        const auto systems = identify.associaSystems();
        // AssociaDialog::run needs at least one system to choose from, so without one the dialog
        // is not opened and the settings are not written.
        if (systems.empty()) {
            core::prompt().stop("No reference system available");
            return false;
        }
        AssociaDialog dialog(identify, systems, parent_.data());
        dialog.exec();
        // A dialog left without a run keeps the stored settings as they were, even when a folder
        // was chosen in it.
        if (dialog.executed()) identify.writeSettings();
        return dialog.executed();
    }
    bool syndiat(IDENTIFY &identify) override
    {
        identify.readSettings();
        // Unlike associa, this opens the dialog even when there are no systems; its Execute button
        // is then disabled.
        SyndiatDialog dialog(identify, identify.syndiatSystems(), identify.syndiatOptionSets(),
                             parent_.data());
        dialog.exec();
        if (dialog.executed()) identify.writeSettings();
        return dialog.executed();
    }

  private:
    // Becomes null when the parent window is destroyed, so that the dialogs then open without a
    // parent.
    QPointer<QWidget> parent_;
};

std::unique_ptr<QtIdentifyDialogs> &installed()
{
    static std::unique_ptr<QtIdentifyDialogs> dialogs;
    return dialogs;
}

} // namespace

// Creates no controls: the derived constructor must make its own and then call finish, which adds
// the meter and the buttons that executeRun uses.
IdentifyDialogBase::IdentifyDialogBase(IDENTIFY &identify, QWidget *parent)
    : QDialog(parent), identify_(identify)
{
}

void IdentifyDialogBase::finish(QLayout *body, const QString &folderTip, const char *folderId,
                                const QString &execute, const QString &cancel, int helpTopic)
{
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(body);
    auto *folderRow = new QHBoxLayout;
    folder_ = named(new QLineEdit(core::ui::fromAnsi(identify_.cWriteDir), this), "113");
    folder_->setReadOnly(true);
    folder_->setMinimumWidth(320);
    folderButton_ = core::ui::namedButton(this, folderId, "...");
    folderButton_->setToolTip(folderTip);
    // save_ is made by the derived constructor, with its own caption, and must exist by now: it is
    // placed here and read by saveChanged below.
    folderRow->addWidget(save_);
    folderRow->addWidget(folder_, 1);
    folderRow->addWidget(folderButton_);
    layout->addLayout(folderRow);
    meter_ = named(new QProgressBar(this), "101");
    meter_->setRange(0, 100);
    meter_->setValue(0);
    status_ = named(new QLabel(this), "1010");
    layout->addWidget(meter_);
    layout->addWidget(status_);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    execute_ = core::ui::namedButton(this, "1", execute);
    cancel_ = core::ui::namedButton(this, "2", cancel);
    auto *help = core::ui::namedButton(this, "998", "&Help");
    execute_->setDefault(true);
    for (QPushButton *b : {execute_, cancel_, help})
        buttons->addWidget(b);
    layout->addLayout(buttons);

    // The folder button follows the Save box, and saveToggled lets the derived dialog adjust its
    // own controls. As finish is called from the body of the derived constructor, AssociaDialog's
    // version is already the one reached, so diagnostics_ must exist before finish is called.
    const auto saveChanged = [this] {
        folderButton_->setEnabled(save_->isChecked());
        saveToggled();
    };
    // Called once by hand, since the toggled signal comes only when the box changes and not for
    // its initial state.
    saveChanged();
    connect(save_, &QCheckBox::toggled, this, saveChanged);
    connect(folderButton_, &QPushButton::clicked, this, [this] { chooseFolder(); });
    connect(execute_, &QPushButton::clicked, this, [this] { executeRun(); });
    // Before a run this closes the dialog. During a run only the flag is set, because executeRun
    // and the meter still use the dialog, which closes when run returns.
    connect(cancel_, &QPushButton::clicked, this, [this] {
        cancelFlag_ = true;
        if (!running_) reject();
    });
    connect(help, &QPushButton::clicked, this, [helpTopic] { core::ui::MYHELPTOPIC(helpTopic); });
}

void IdentifyDialogBase::chooseFolder()
{
    const std::string chosen = core::GETDIR();
    // An empty result means that no folder was chosen, so the current one stays.
    if (chosen.empty()) return;
    identify_.cWriteDir = core::PROPERDIR(chosen);
    // The choice also becomes the program's export folder, so it reaches beyond this dialog, even
    // when no run follows.
    if (core::GLOBAL *global = core::OGLOBAL()) global->cExportDir = identify_.cWriteDir;
    folder_->setText(core::ui::fromAnsi(identify_.cWriteDir));
}

void IdentifyDialogBase::executeRun()
{
    // Set before the run handles events, so that a click on Cancel is taken as a stop and does not
    // close the dialog.
    running_ = true;
    // findChildren also finds nested widgets, so controls added later are disabled too. Nothing
    // enables them again, as the dialog closes after the run.
    for (QWidget *w : findChildren<QWidget *>())
        if (w != status_ && w != cancel_ && w != meter_) w->setEnabled(false);
    identify_.lSave = save_->isChecked();
    if (store_) identify_.nStore = store_->value();
    // Execute is disabled by now, so Enter is given to the one button that still works.
    cancel_->setDefault(true);
    // The meter and the run get the same flag that the Cancel button sets. A call to the meter's
    // cancelled() first handles waiting clicks and then returns it.
    DialogMeter meter(*meter_, *status_, cancelFlag_);
    run(meter, cancelFlag_);
    running_ = false;
    // Set whatever the outcome, so a run stopped with Cancel also counts as executed and its
    // settings are written.
    executed_ = true;
    accept();
}

AssociaDialog::AssociaDialog(IDENTIFY &identify, const std::vector<ReferenceSystem> &systems, QWidget *parent)
    : IdentifyDialogBase(identify, parent), systems_(systems)
{
    setObjectName("_classify_associa");
    setWindowTitle("Synsystematical identification of releves using ASSOCIA");
    auto *grid = new QGridLayout;
    system_ = named(new QComboBox(this), "102");
    for (const auto &s : systems_)
        system_->addItem(core::ui::fromAnsi(s.name));
    // A stored system that is no longer in the list gives -1, which becomes 0, the first entry.
    system_->setCurrentIndex(std::max(0, indexOf(systems_, identify.cSystem)));
    grid->addWidget(new QLabel("Synsystematic system", this), 0, 0);
    grid->addWidget(system_, 0, 1);
    store_ = named(new QSpinBox(this), "104");
    // No more alternatives can be stored than ASSOCIA is set to give: with nStore 5 and altern 3
    // the box starts at 3.
    store_->setRange(0, identify.options.altern);
    store_->setValue(std::min(identify.nStore, identify.options.altern));
    store_->setEnabled(identify.storeEditable());
    grid->addWidget(new QLabel("Max. number of alternatives to store in database", this), 1, 0);
    grid->addWidget(store_, 1, 1);
    auto *options = named(new QPushButton("ASSOCIA options >>", this), "103");
    grid->addWidget(options, 2, 1);
    diagnostics_ = named(new QCheckBox("Include comprehensive diagnostic report", this), "105");
    diagnostics_->setChecked(identify.lDiagn);
    grid->addWidget(diagnostics_, 3, 0, 1, 2);
    save_ = named(new QCheckBox("Save", this), "110");
    save_->setChecked(identify.lSave);
    // Comes after the controls above, because finish already reads save_ and, through saveToggled,
    // diagnostics_.
    finish(grid, "Select a directory", "114", "&Execute", "&Cancel", 7);
    connect(options, &QPushButton::clicked, this, [this] {
        AssociaOptionsDialog(identify_.options, this).exec();
        // The options dialog has written its values by now. A lower maximum also lowers the number
        // shown: 5 becomes 3 when altern is set to 3.
        store_->setMaximum(identify_.options.altern);
    });
}

void AssociaDialog::saveToggled()
{
    // The report can be chosen only with lAssocia2005 set and the results being saved; the tick
    // itself is kept while the box is disabled.
    diagnostics_->setEnabled(identify_.lAssocia2005 && save_->isChecked());
}

void AssociaDialog::run(core::Progress &meter, bool &cancel)
{
    // The combo box gives -1 when nothing is selected, which is taken as the first system. The
    // stem is stored, and indexOf finds it again next time.
    identify_.cSystem = systems_.at(size_t(std::max(0, system_->currentIndex()))).stem;
    identify_.lDiagn = diagnostics_->isChecked() && diagnostics_->isEnabled();
    identify_.ExecAssocia(meter, cancel);
}

AssociaOptionsDialog::AssociaOptionsDialog(AssociaOptions &options, QWidget *parent)
    : QDialog(parent), options_(options)
{
    setObjectName("_Classify_associa_options");
    setWindowTitle("ASSOCIA options");
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    // The order of the entries matters: the index plus 1 is stored as the method, so index 0 is
    // method 1 and index 4 is method 5.
    ranking_ = named(new QComboBox(this), "111");
    ranking_->addItems({"1 -2ln(likelihood) & normalised -2ln(likelihood)", "2 Distance",
                        "3 Combined, normalised incompl. & weird species", "4 Incompleteness",
                        "5 Weird species"});
    form->addRow("Reference", ranking_);
    ignore_ = named(new QCheckBox("Ignore species lacking in refence", this), "104");
    form->addRow(ignore_);
    // The three fractions share these limits. Two decimals are kept, so a stored 0.333 is shown as
    // 0.33 and comes back as 0.33 when the dialog finishes.
    const auto fraction = [this](const char *id) {
        auto *spin = named(new QDoubleSpinBox(this), id);
        spin->setRange(0, 1);
        spin->setDecimals(2);
        spin->setSingleStep(0.05);
        return spin;
    };
    weight_ = fraction("103");
    extra_ = fraction("106");
    power_ = fraction("107");
    form->addRow("Weight for present species (0-1)", weight_);
    form->addRow("Extra weight for present species (0-1)", extra_);
    form->addRow("Power of qualitative index (0-1)", power_);
    maxDif_ = named(new QSpinBox(this), "108");
    maxDif_->setRange(4, 100);
    altern_ = named(new QSpinBox(this), "109");
    altern_->setRange(1, 10);
    form->addRow("Max. difference in dist. for alternatives (4-100)", maxDif_);
    form->addRow("Max. number of alternatives (2-10)", altern_);
    layout->addLayout(form);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *defaults = core::ui::namedButton(this, "112", "Defaults");
    auto *ok = core::ui::namedButton(this, "2", "&Oke");
    ok->setDefault(true);
    buttons->addWidget(defaults);
    buttons->addWidget(ok);
    layout->addLayout(buttons);
    show(options_);
    // Fills only the controls; the options themselves change when the dialog finishes.
    connect(defaults, &QPushButton::clicked, this, [this] { show(kAssociaDefaults); });
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    // The finished signal comes after a rejection too, so leaving with Escape stores the values
    // just as the button does.
    connect(this, &QDialog::finished, this, [this] {
        options_.method = ranking_->currentIndex() + 1;
        options_.ignore = ignore_->isChecked();
        options_.weight = weight_->value();
        options_.extra = extra_->value();
        options_.power = power_->value();
        options_.maxDif = maxDif_->value();
        options_.altern = altern_->value();
    });
}

// Copies a set of options into the controls and leaves options_ alone. It does not display the
// window, as the QWidget function of the same name does.
void AssociaOptionsDialog::show(const AssociaOptions &o)
{
    // A stored method outside 1 to 5 is brought to the nearest valid one: 0 gives index 0, and 9
    // gives index 4.
    ranking_->setCurrentIndex(std::clamp(o.method, 1, 5) - 1);
    ignore_->setChecked(o.ignore);
    weight_->setValue(o.weight);
    extra_->setValue(o.extra);
    power_->setValue(o.power);
    maxDif_->setValue(o.maxDif);
    altern_->setValue(o.altern);
}

SyndiatDialog::SyndiatDialog(IDENTIFY &identify, const std::vector<ReferenceSystem> &systems,
                             const std::vector<ReferenceSystem> &optionSets, QWidget *parent)
    : IdentifyDialogBase(identify, parent), systems_(systems), optionSets_(optionSets)
{
    setObjectName("_classify_syndiat");
    setWindowTitle("Synsystematische identificatie met SynDiaT");
    auto *grid = new QGridLayout;
    system_ = named(new QComboBox(this), "102");
    for (const auto &s : systems_)
        system_->addItem(core::ui::fromAnsi(s.name));
    optionSet_ = named(new QComboBox(this), "107");
    for (const auto &s : optionSets_)
        optionSet_->addItem(core::ui::fromAnsi(s.name));
    // The only system, else "Qrn_veg" in that edition, else the first; a stored one wins.
    int chosen = 0;
    const core::GLOBAL *global = core::OGLOBAL();
    if (global && global->lQrnVersion && indexOf(systems_, "Qrn_veg") >= 0)
        chosen = indexOf(systems_, "Qrn_veg");
    if (indexOf(systems_, identify.cSystem) >= 0) chosen = indexOf(systems_, identify.cSystem);
    // Picks the option set with the same name as the system. Without such a set the current choice
    // stays, and an index of -1, given by an empty combo box, is ignored.
    const auto matchOptions = [this](int system) {
        if (system < 0 || size_t(system) >= systems_.size()) return;
        if (const int o = indexOf(optionSets_, systems_[size_t(system)].stem); o >= 0)
            optionSet_->setCurrentIndex(o);
    };
    if (!systems_.empty()) system_->setCurrentIndex(chosen);
    // Called directly, as the signal is not connected yet. It must come before the stored option
    // set is applied, which would otherwise be overwritten.
    matchOptions(chosen);
    if (indexOf(optionSets_, identify.cOptionSet) >= 0)
        optionSet_->setCurrentIndex(indexOf(optionSets_, identify.cOptionSet));
    // Connected only after the initial choices, so that a stored option set for another system
    // survives; from here on a change of system selects its matching set.
    connect(system_, &QComboBox::currentIndexChanged, this, matchOptions);
    grid->addWidget(new QLabel("Synsystematisch systeem", this), 0, 0);
    grid->addWidget(system_, 0, 1);
    grid->addWidget(new QLabel("Opties", this), 1, 0);
    grid->addWidget(optionSet_, 1, 1);
    store_ = named(new QSpinBox(this), "104");
    // The limit is fixed here and does not depend on the ASSOCIA options; a stored number above 10
    // is shown as 10.
    store_->setRange(0, 10);
    store_->setValue(identify.nStore);
    store_->setEnabled(identify.storeEditable());
    grid->addWidget(new QLabel("Max. aantal te bewaren alternatieven", this), 2, 0);
    grid->addWidget(store_, 2, 1);
    // The two buttons have the same parent, so Qt lets only one of them be checked at a time.
    batch_ = named(new QRadioButton("Batch", this), "105");
    interactive_ = named(new QRadioButton("Interactief", this), "106");
    (identify.lBatch ? batch_ : interactive_)->setChecked(true);
    auto *mode = new QHBoxLayout;
    mode->addWidget(batch_);
    mode->addWidget(interactive_);
    grid->addLayout(mode, 3, 1);
    save_ = named(new QCheckBox("Bewaren", this), "110");
    save_->setChecked(identify.lSave);
    finish(grid, "Selecteer een directory", "117", "&Uitvoeren", "&Afbreken", 117);
    // Has to follow finish, which creates the button. Without a system there is nothing to run.
    execute_->setEnabled(!systems_.empty());
}

void SyndiatDialog::run(core::Progress &meter, bool &cancel)
{
    // Either list may be empty, and its stem is then stored as empty text; at() would throw on an
    // empty list.
    identify_.cSystem =
        systems_.empty() ? std::string() : systems_.at(size_t(std::max(0, system_->currentIndex()))).stem;
    identify_.cOptionSet = optionSets_.empty()
                               ? std::string()
                               : optionSets_.at(size_t(std::max(0, optionSet_->currentIndex()))).stem;
    identify_.lBatch = batch_->isChecked();
    identify_.ExecSyndiat(meter, cancel);
}

void installIdentifyDialogs(QWidget *parent)
{
    // A null parent takes the dialogs away. They are unregistered first and destroyed after that,
    // so that no pointer to a deleted object stays registered.
    if (!parent) {
        setIdentifyDialogs(nullptr);
        installed().reset();
        return;
    }
    // installed() keeps ownership; setIdentifyDialogs gets a plain pointer, which is good until
    // the holder is reset or filled again.
    installed() = std::make_unique<QtIdentifyDialogs>(parent);
    setIdentifyDialogs(installed().get());
}

} // namespace analysis::ui
