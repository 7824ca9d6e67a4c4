// The species-list editor ("Species_Edit") and the record form it opens: SPECIES::Edit and
// SPECIES::EditForm. The browse is the shared lazy list browse with the columns "Number",
// "Letter code" and "Scientific name", grid lines, letters searching tag 3 and digits tag 1.
#include "species/species.h"

#include "core/prompt.h"
#include "core/ui/dialog_parts.h"
#include "core/ui/help_topic.h"
#include "platform/paths.h"
#include "species/flora.h"
#include "species/species_edit.h"
#include "species/ui/eco_dialogs.h"
#include "species/ui/list_dialogs.h"
#include "species/ui/species_form.h"
#include "species/ui/species_pick_browse.h"
#include "species/ui/species_pick_parts.h"
#include "xbase/workarea.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <filesystem>

namespace species
{

namespace
{

// Runs the modal editor of one species list and the record form opened from it. Edit begins an
// editor on the list, builds the browse with its labels and buttons and blocks until the window
// closes; then it clears the shared pointers and ends the editor. The browse's cursorMoved signal
// and the end of each button action lead to one update that sets the buttons from the editor's
// state. EditForm loads a record for its mode, shows the form, then restores the order and redraws
// the browse. Both share the alias, order tag and window pointers of SPECIES.
constexpr int kHelpTopic = 54;

// Looks in the list's folder for ecodbase.dbf. An empty folder gives false before any path is
// built. The disk is asked on every button update, so the caption follows a database made while
// the editor is open.
bool hasEcoDbase(const FLORA &flora, const std::string &list)
{
    const std::string folder = flora.flags(list).cPath;
    return !folder.empty() && std::filesystem::exists(platform::resolveFile(folder, "ecodbase.dbf"));
}

// The editor's buttons, enabled by the user's level, the list and the positioned record.
struct EditorButtons {
    // The pointers are only borrowed: the dialog owns the buttons, and this struct must not be
    // used after the dialog is gone.
    QPushButton *edit, *addNew, *addSynonym, *remove, *exportList, *eco, *configure, *close, *help;

    void update(const SpeciesEditor &editor, bool eco)
    {
        edit->setEnabled(editor.canEdit());
        addNew->setEnabled(editor.canAdd());
        addSynonym->setEnabled(editor.canAddSynonym());
        remove->setEnabled(editor.canEdit());
        // The parameter eco hides the button of the same name, hence this->. The button stays
        // enabled without a database, since it is also the way to create one.
        this->eco->setEnabled(editor.manager());
        this->eco->setText(eco ? "&Modify" : "&Create");
        this->eco->setToolTip(eco ? QString() : QString("Create an ecological database"));
        // Configuring needs a manager and also an existing database.
        configure->setEnabled(editor.manager() && eco);
    }
};

// The browse shows the list's record again (the one just added, changed or the next after a
// deletion), and the key and information lines under it name that record.
void followList(ui::SpeciesListView &view)
{
    // refresh() selects the row with the view's own signal held back, so cursorMoved has to be
    // emitted here. Without it the labels and buttons would still describe the earlier record.
    view.refresh();
    emit view.cursorMoved();
}

} // namespace

void SPECIES::Edit(const std::string &cName)
{
    lEdit = true;
    cAlias = cName;
    SpeciesEditor editor(flora(), cName);
    // Leaving here skips both End and ResetFlora, as neither the editor nor SetFlora has started
    // anything yet.
    if (!editor.Begin()) return;
    // The order the browse starts in. EditForm sets the work area back to nTag after a form.
    nTag = 3;
    {
        QDialog dialog(ui::pickerParent());
        dialog.setObjectName("Species_Edit");
        dialog.setWindowTitle(QString::fromLatin1(editor.title().c_str()));
        // EditForm takes oDlg as the parent of its form, so it must be set before a button can be
        // pressed.
        oDlg = &dialog;
        SetFlora(true);
        auto *layout = new QVBoxLayout(&dialog);
        auto *view = new ui::SpeciesListView(
            *this, {ui::SpeciesColumn::Number, ui::SpeciesColumn::LetterCode, ui::SpeciesColumn::Scientific},
            &dialog);
        view->setShowGrid(true);
        layout->addWidget(view);
        const ui::SpeciesBrowseLabels labels = ui::attachBrowseLabels(*this, *view, &dialog);
        layout->addWidget(labels.sayKey);
        layout->addWidget(labels.info);

        EditorButtons b{};
        const auto button = [&](const char *id, const char *caption) {
            return core::ui::namedButton(&dialog, id, caption);
        };
        b.edit = button("102", "&Edit");
        b.addNew = button("103", "Add &new");
        b.addSynonym = button("104", "Add &synonym");
        b.remove = button("105", "&Delete");
        b.exportList = button("107", "Ex&port");
        b.exportList->setToolTip("Write species list to file");
        b.eco = button("109", "&Modify");
        b.configure = button("106", "&Configure");
        b.close = button("2", "C&lose");
        b.help = button("998", "&Help");
        auto *row = new QHBoxLayout;
        for (QPushButton *p :
             {b.edit, b.addNew, b.addSynonym, b.remove, b.exportList, b.eco, b.configure, b.close, b.help})
            row->addWidget(p);
        layout->addLayout(row);

        const auto update = [&] { b.update(editor, hasEcoDbase(flora(), cName)); };
        // The buttons are updated even when EditForm returns early without touching the browse.
        const auto form = [&](int nMode) {
            EditForm(nMode);
            update();
        };
        QObject::connect(view, &ui::SpeciesListView::cursorMoved, &dialog, update);
        // A finished search opens the record for editing. The signal does not pass through the
        // Edit button, so the right to edit has to be tested here; the double click below needs
        // the same test.
        QObject::connect(view, &ui::SpeciesListView::searchEnded, &dialog, [&] {
            if (editor.canEdit()) form(1);
        });
        QObject::connect(view, &QAbstractItemView::doubleClicked, &dialog, [&] {
            if (editor.canEdit()) form(1);
        });
        QObject::connect(b.edit, &QPushButton::clicked, &dialog, [&] { form(1); });
        QObject::connect(b.addNew, &QPushButton::clicked, &dialog, [&] { form(2); });
        QObject::connect(b.addSynonym, &QPushButton::clicked, &dialog, [&] { form(3); });
        QObject::connect(b.remove, &QPushButton::clicked, &dialog, [&] {
            // The browse is reread only if a record was really deleted; otherwise the selection
            // stays where it is.
            if (editor.Delete()) followList(*view);
            update();
        });
        QObject::connect(b.exportList, &QPushButton::clicked, &dialog, [&] { Export(flora()); });
        QObject::connect(b.eco, &QPushButton::clicked, &dialog, [&] {
            // The caption changes before the dialog opens. The update at the end reads the disk
            // again and puts "&Create" back if there is still no database.
            b.eco->setText("&Modify");
            // The question is asked only when EcoEditDialog reports a change, and the
            // configuration opens only on a yes.
            if (EcoEditDialog(flora()) &&
                core::prompt().yesNo("The ecological database has been changed. Re-configure?"))
                EcoConfigDialog(flora());
            update();
        });
        QObject::connect(b.configure, &QPushButton::clicked, &dialog, [&] { EcoConfigDialog(flora()); });
        QObject::connect(b.close, &QPushButton::clicked, &dialog, &QDialog::reject);
        QObject::connect(b.help, &QPushButton::clicked, &dialog, [] { core::ui::MYHELPTOPIC(kHelpTopic); });

        // The first refresh sends no cursorMoved, so the buttons are set by hand before the window
        // is shown.
        view->refresh();
        update();
        view->setFocus();
        dialog.exec();
        // The dialog and its children die at the end of this block, so the raw pointers to them
        // are cleared first. A later EditForm then takes pickerParent() and finds no browse to
        // redraw.
        oDlg = nullptr;
        oLbx1 = nullptr;
        oSayKey = nullptr;
    }
    editor.End();
    ResetFlora();
}

// nMode is 1 to edit, 2 to add and 3 to add a synonym, and is cast straight to FormMode, so other
// values are turned away first. Works without an open editor window too.
void SPECIES::EditForm(int nMode)
{
    if (nMode < 1 || nMode > 3 || !area()) return;
    // A search key still being typed is closed with Enter before the record is loaded.
    if (!cKey.empty()) IncrSearch(SpeciesSearch::kEnter);
    SpeciesEditor editor(flora(), cAlias);
    std::optional<SpeciesForm> form = editor.Load(static_cast<FormMode>(nMode));
    if (!form) return;
    {
        ui::SpeciesFormDialog dialog(editor, *form, oDlg ? static_cast<QWidget *>(oDlg) : ui::pickerParent());
        dialog.exec();
    }
    // The order must be back before the browse is refreshed, because the rows are read again from
    // the list.
    if (xbase::WorkArea *list = area()) list->setOrder(static_cast<size_t>(nTag));
    // oLbx1 may be null or another kind of widget; the cast then gives null and the redraw is
    // skipped.
    if (auto *view = dynamic_cast<ui::SpeciesListView *>(oLbx1)) {
        followList(*view);
        view->setFocus();
    }
}

} // namespace species
