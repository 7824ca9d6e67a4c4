// The picker's small dialogs and menus: "Species_Pick", the group filter "Filter_speclist",
// the browse's popup menu and the language switch; and the shared dialog pieces.
#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/access.h"
#include "core/globals.h"
#include "core/ui/ansi_text.h"
#include "core/ui/appearance.h"
#include "core/ui/dialog_parts.h"
#include "core/ui/help_topic.h"
#include "platform/profile_file.h"
#include "species/flora.h"
#include "species/species.h"
#include "species/species_pick.h"
#include "species/ui/species_pick_parts.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"

// The mark bitmaps, drawn as XPM under resources/bitmaps and built into the program.
#include "../../../resources/bitmaps/Off_2.xpm"
#include "../../../resources/bitmaps/On_2.xpm"

namespace species::ui
{

// The entries keep the order of names, so the box index is also the index into that array;
// SPECIES::Pick uses it as the layer and to look up aExt. Ten entries run from 0 to 9, which is
// why a single digit key can reach each of them.
LayerBox::LayerBox(const std::array<std::string, 10> &names, const char *id, QWidget *parent) : QComboBox(parent)
{
    setObjectName(id);
    for (const std::string &name : names)
        addItem(core::ui::fromAnsi(name));
}

void LayerBox::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space) {
        showPopup();
        return;
    }
    // A digit is taken as the index itself, not as a count from one: key 3 chooses index 3, the
    // fourth entry. The key is consumed even when no entry has that index, so it does not reach
    // the combo box's own search by typing.
    if (event->key() >= Qt::Key_0 && event->key() <= Qt::Key_9) {
        const int position = event->key() - Qt::Key_0;
        if (position < count()) setCurrentIndex(position);
        return;
    }
    QComboBox::keyPressEvent(event);
}

GuardedDialog::GuardedDialog(const char *resource, const QString &title) : QDialog(pickerParent())
{
    setObjectName(resource);
    setWindowTitle(title);
}

// QDialog sends both Escape and the close box here, while accept() and done() do not pass through
// it. With no mayClose set the dialog closes freely, as in SPECIES::Pick; Chooser closes with
// done() after it has asked its own question.
void GuardedDialog::reject()
{
    if (!mayClose || mayClose()) QDialog::reject();
}

QPixmap markBitmap(bool obligatory)
{
    // Both pixmaps are built once, on the first call, because a QPixmap needs the running
    // application object; as globals they would be built before it exists.
    static const QPixmap on(On_2_xpm);
    static const QPixmap off(Off_2_xpm);
    return obligatory ? on : off;
}

std::vector<SpeciesColumn> pickerColumns(const SPECIES &owner)
{
    // The flag is looked up under the owner's current alias, so the answer holds for the list in
    // use at the time of the call. SelectLanguage tests the same flag before it swaps the two
    // columns.
    std::vector<SpeciesColumn> columns{SpeciesColumn::Scientific};
    if (owner.flora().flags(owner.cAlias).lNative) columns.push_back(SpeciesColumn::Native);
    return columns;
}

QWidget *pickerParent()
{
    // Null when no window of the program is active; a dialog then opens without a parent.
    return QApplication::activeWindow();
}

} // namespace species::ui

namespace species
{

using namespace species::ui;

namespace
{

std::string settingsFile()
{
    return pickerIniFile();
}

QPushButton *button(QWidget *parent, const char *id, const char *caption)
{
    return core::ui::namedButton(parent, id, caption);
}

} // namespace

// Runs the dialog modally and hands back result, which the OK handler fills; Cancel, Escape, or OK
// at the end of the list leave it empty. The number ceiling is set before Filter() runs and taken
// off after exec(), so it lasts for this one call.
std::optional<PickResult> SPECIES::Pick(const std::optional<std::string> &cTitle, std::optional<int> nPresetNr,
                                        std::optional<int> nPresetLayer, std::optional<int> nMaxNumber)
{
    GuardedDialog dlg("Species_Pick", cTitle ? core::ui::fromAnsi(*cTitle) : QString("Select species"));
    oDlg = &dlg;
    nNumberCeiling = nMaxNumber;
    SetFlora();
    if (nNumberCeiling) Filter();
    xbase::WorkArea *list = area();
    // Str pads the number on the left to five characters, so 123 is sought as two blanks and 123.
    // The seek needs order 1; going back to nTag keeps the record found but browses from it in the
    // user's order. A preset of zero or less is skipped.
    if (list && nPresetNr && *nPresetNr > 0) {
        list->setOrder(size_t(1));
        list->seek(xbase::Value::character(xbase::Str(*nPresetNr, 5)));
        list->setOrder(size_t(nTag));
    }
    const bool layers = flora().flags(cAlias).lIsLayer;
    auto *view = new SpeciesListView(*this, pickerColumns(*this), &dlg);
    const SpeciesBrowseLabels labels = attachBrowseLabels(*this, *view, &dlg);
    auto *layer = new LayerBox(aLayer, "102", &dlg);
    // The box is open to the user when the list has layers and the caller gave a preset. A preset
    // outside 0 to 9 is ignored and leaves the first entry chosen.
    layer->setEnabled(layers && nPresetLayer.has_value());
    if (nPresetLayer && *nPresetLayer >= 0 && *nPresetLayer < layer->count()) layer->setCurrentIndex(*nPresetLayer);
    auto *ok = button(&dlg, "1", "&OK");
    auto *cancel = button(&dlg, "1002", "&Cancel");
    auto *filter = button(&dlg, "120", "&Filter");
    auto *help = button(&dlg, "998", "&Help");
    filter->setEnabled(flora().flags(cAlias).lGroups);
    // With layers, Enter in the layer box must not accept the dialog, so OK is then neither the
    // default nor an auto-default button.
    ok->setDefault(!layers);
    ok->setAutoDefault(!layers);
    for (QPushButton *b : {cancel, filter, help})
        b->setAutoDefault(false);

    auto *grid = new QGridLayout(&dlg);
    grid->addWidget(labels.sayKey, 0, 0);
    grid->addWidget(view, 1, 0, 1, 2);
    grid->addWidget(labels.info, 2, 0, 1, 2);
    grid->addWidget(layer, 3, 0);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {ok, cancel, filter, help})
        buttons->addWidget(b);
    grid->addLayout(buttons, 4, 0, 1, 2);

    auto onward = [&] {
        if (layer->isEnabled())
            layer->setFocus();
        else
            ok->setFocus();
    };
    QObject::connect(view, &SpeciesListView::searchEnded, &dlg, onward);
    QObject::connect(view, &QAbstractItemView::doubleClicked, &dlg, [&] {
        oSearch.sayCurrent();
        updateBrowseLabels(*this, labels);
        onward();
    });
    std::optional<PickResult> result;
    QObject::connect(ok, &QPushButton::clicked, &dlg, [&] {
        // At the end of the list there is no species to return, yet the dialog still closes, with
        // result empty. The max() turns index -1, no entry chosen, into 0 so that aExt is not read
        // out of bounds.
        if (list && !list->eof()) {
            const int position = layer->currentIndex();
            result = PickResult{CurrentNumber(), position, CurrentName() + " " + aExt[size_t(std::max(position, 0))]};
        }
        dlg.accept();
    });
    QObject::connect(cancel, &QPushButton::clicked, &dlg, &QDialog::reject);
    QObject::connect(filter, &QPushButton::clicked, &dlg, [this] { FilterDlg(true); });
    QObject::connect(help, &QPushButton::clicked, &dlg, [] { core::ui::MYHELPTOPIC(23); });

    view->refresh();
    updateBrowseLabels(*this, labels);
    view->setFocus();
    dlg.move(0, 0);
    dlg.exec();
    nNumberCeiling.reset();
    ResetFlora();
    // The widgets die with dlg when this returns, so the pointers to them are cleared; FilterDlg
    // and RightClick test oDlg and oLbx1 for null before using them.
    oDlg = nullptr;
    oLbx1 = nullptr;
    oSayKey = nullptr;
    return result;
}

// With lDialog false it goes straight to GroupFilter() and opens nothing. With true, the filter is
// applied and the list read again after OK and after Escape alike, but the settings are written on
// OK alone, before GroupFilter() runs.
void SPECIES::FilterDlg(bool lDialog)
{
    if (!flora().flags(cAlias).lGroups) return;
    if (lDialog) {
        const std::string ini = settingsFile();
        GroupSettings settings = readGroupSettings(ini);
        QDialog dlg(oDlg ? static_cast<QWidget *>(oDlg) : pickerParent());
        dlg.setObjectName("Filter_speclist");
        dlg.setWindowTitle("Filter soortenlijst");
        auto *layout = new QVBoxLayout(&dlg);
        struct Box {
            const char *id;
            const char *caption;
        };
        // The position in this table is the index into settings.groups, both when the boxes are
        // filled and when they are stored, so the order of the rows must match that array.
        static constexpr std::array<Box, 6> kGroups{{{"101", "Vaatplanten"},
                                                     {"103", "Kranswieren"},
                                                     {"104", "Mossen"},
                                                     {"105", "Korstmossen"},
                                                     {"106", "Paddestoelen"},
                                                     {"107", "Wieren"}}};
        std::array<QCheckBox *, 6> boxes{};
        for (size_t i = 0; i < kGroups.size(); ++i) {
            boxes[i] = new QCheckBox(kGroups[i].caption, &dlg);
            boxes[i]->setObjectName(kGroups[i].id);
            boxes[i]->setChecked(settings.groups[i]);
            layout->addWidget(boxes[i]);
        }
        auto *synonyms = new QCheckBox("Toon synoniemen", &dlg);
        synonyms->setObjectName("109");
        synonyms->setChecked(settings.synonyms);
        layout->addWidget(synonyms);
        auto *ok = button(&dlg, "1", "&OK");
        ok->setDefault(true);
        layout->addWidget(ok);
        QObject::connect(ok, &QPushButton::clicked, &dlg, &QDialog::accept);
        if (dlg.exec() == QDialog::Accepted) {
            bool any = false;
            // The assignment inside the |= stores each box before its value is added to any, so
            // all six are stored. When all are off, group 0 is switched on again: choosing none
            // becomes Vaatplanten alone.
            for (size_t i = 0; i < boxes.size(); ++i)
                any |= settings.groups[i] = boxes[i]->isChecked();
            if (!any) settings.groups[0] = true;
            settings.synonyms = synonyms->isChecked();
            if (!ini.empty()) writeGroupSettings(ini, settings);
        }
    }
    GroupFilter();
    if (lDialog)
        if (auto *view = qobject_cast<SpeciesListView *>(oLbx1)) {
            view->refresh();
            view->setFocus();
        }
}

void SPECIES::RightClick(int nRow, int nCol)
{
    (void)nRow;
    (void)nCol;
    const std::string ini = settingsFile();
    if (ini.empty()) return;
    QMenu menu(oLbx1);
    menu.setObjectName("SpeciesMenu");
    QAction *beep = menu.addAction("Acoustic warnings");
    beep->setCheckable(true);
    beep->setChecked(core::readSetting(ini, "Format", "Beep") == ".T.");
    // Stays null for a list without layers. The comparison with chosen below cannot match by
    // accident, because a null choice has returned before it.
    QAction *reset = nullptr;
    if (flora().flags(cAlias).lIsLayer) {
        reset = menu.addAction("Reset layer");
        reset->setCheckable(true);
        reset->setChecked(lResetLayer);
    }
    menu.addSeparator();
    QAction *font = menu.addAction("Select font");
    QAction *color = menu.addAction("Select color");
    // A checkable action has already changed its state when exec() returns it, so isChecked()
    // below gives the new state to store.
    QAction *chosen = menu.exec(oLbx1 ? oLbx1->mapToGlobal(QPoint(0, 0)) : QCursor::pos());
    if (!chosen) return;
    if (chosen == beep) {
        platform::writeProfileString(ini, "Format", "Beep", beep->isChecked() ? ".T." : ".F.");
    } else if (chosen == reset) {
        lResetLayer = reset->isChecked();
        platform::writeProfileString(ini, "Format", "Static layer", lResetLayer ? ".T." : ".F.");
    } else if (chosen == font && oLbx1) {
        if (core::ui::SETFONT(*oLbx1, ini, "Species")) oFont = std::make_shared<QFont>(oLbx1->font());
    } else if (chosen == color && oLbx1) {
        core::ui::_SETCOLOR(*oLbx1, ini, "Species");
    }
}

void SPECIES::SelectLanguage()
{
    auto *view = qobject_cast<SpeciesListView *>(oLbx1);
    if (!view || !flora().flags(cAlias).lNative) return;
    // Alternates between 1 and 2; a value other than 1 goes to 1.
    nLanguage = nLanguage == 1 ? 2 : 1;
    // The columns are reversed in a copy and handed over through setColumns(), so the model learns
    // of the change. With two columns this is a swap, Scientific and Native to Native and
    // Scientific, and the next call swaps them back.
    std::vector<SpeciesColumn> columns = view->listModel()->columns();
    std::reverse(columns.begin(), columns.end());
    view->listModel()->setColumns(columns);
    view->refresh();
    if (oBtnLanguage) oBtnLanguage->setText(nLanguage == 1 ? "&Nederlands" : "&Wetenschappelijk");
}

} // namespace species
