// The dialogs of the XML interchange reader: "Import_xml" (what the file names, the target
// species list and dictionary, the three options) and "Import_Xml_Replacespecies" (the
// species of the file the target list lacks, mapped through the species picker), and the
// registration of the importers built so far.
#include "import/ui/xml_dialogs.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/ui/ansi_text.h"
#include "core/ui/column_fit.h"
#include "core/ui/dialog_parts.h"
#include "core/ui/help_topic.h"
#include "import/import.h"
#include "import/ui/cornell_dialog.h"
#include "import/ui/spectable_dialog.h"
#include "import/ui/xml_ce_dialog.h"
#include "import/xml_ce.h"
#include "import/ui/headtable_dialogs.h"
#include "import/xml_parser.h"
#include "species/species.h"

namespace importing::ui
{

namespace
{

// Shows the dialogs of the XML import and registers the whole group of importers. Each dialog
// works directly on a form or mapping that the import code owns: importXml() writes the controls
// back and lets the form's validate function decide whether to close, while ReplaceDialog passes
// each choice to the mapping at once and redraws the row from it. Strings are ANSI in the data and
// QString on screen, converted on the way in and out. registerImporters() must be matched by
// removeImporters() before the parent window goes, since the installed windows and callbacks keep
// a plain pointer to it.
QString text(const std::string &ansi)
{
    return core::ui::fromAnsi(ansi);
}

// Text with a character that has no ANSI form comes back as an empty string, not as a shortened
// one, so callers see it as no entry.
std::string ansi(const QString &shown)
{
    return core::ui::toAnsi(shown).value_or(std::string());
}

QComboBox *editableCombo(QWidget *parent, const char *id, const std::vector<std::string> &items,
                         const std::string &current)
{
    auto *combo = new QComboBox(parent);
    combo->setObjectName(id);
    combo->setEditable(true);
    for (const std::string &item : items)
        combo->addItem(text(item));
    // Adding the first item also puts it in the edit field, so the current name is set after the
    // items. It need not be one of them.
    combo->setEditText(text(current));
    combo->setMinimumContentsLength(24);
    return combo;
}

QLineEdit *readOnlyEdit(QWidget *parent, const char *id, const std::string &value)
{
    auto *edit = new QLineEdit(text(value), parent);
    edit->setObjectName(id);
    edit->setReadOnly(true);
    return edit;
}

class QtXmlImportWindows : public XmlImportWindows
{
  public:
    explicit QtXmlImportWindows(QWidget *parent) : parent_(parent) {}

    // Returns true for Import only. The form is changed in place, so the caller must look at the
    // result before using it: after a refused Import followed by Cancel, the form still holds the
    // refused values.
    bool importXml(ImportXmlForm &form) override
    {
        QDialog dlg(parent_);
        dlg.setObjectName("Import_xml");
        dlg.setWindowTitle("Import Standard Plotwise XML file");
        auto *grid = new QGridLayout;
        grid->addWidget(new QLabel("Species list in XML file", &dlg), 0, 0);
        grid->addWidget(readOnlyEdit(&dlg, "102", form.fileList), 0, 1);
        grid->addWidget(new QLabel("Import into species list", &dlg), 1, 0);
        QComboBox *list = editableCombo(&dlg, "101", form.lists, form.targetList);
        grid->addWidget(list, 1, 1);
        grid->addWidget(new QLabel("Dictionary in XML file", &dlg), 2, 0);
        grid->addWidget(readOnlyEdit(&dlg, "107", form.fileDict), 2, 1);
        grid->addWidget(new QLabel("Import into dictionary", &dlg), 3, 0);
        QComboBox *dict = editableCombo(&dlg, "106", form.dicts, form.targetDict);
        grid->addWidget(dict, 3, 1);
        const auto check = [&dlg](const char *id, const char *caption, bool on) {
            auto *box = new QCheckBox(caption, &dlg);
            box->setObjectName(id);
            box->setChecked(on);
            return box;
        };
        QCheckBox *updateList = check("109", "Update species list", form.updateSpeciesList);
        QCheckBox *updatePopups = check("110", "Update popup lists", form.updatePopupLists);
        QCheckBox *releves =
            check("108", "Import releve data (header and species data)", form.importReleveData);
        auto *layout = new QVBoxLayout(&dlg);
        layout->addLayout(grid);
        layout->addWidget(updateList);
        layout->addWidget(updatePopups);
        layout->addWidget(releves);
        QPushButton *accept = nullptr;
        QPushButton *help = core::ui::namedButton(&dlg, "998", "&Help");
        layout->addLayout(core::ui::closingButtons(dlg, "&Import", accept, {help}));
        QObject::connect(help, &QPushButton::clicked, &dlg, [] { core::ui::MYHELPTOPIC(135); });
        QObject::connect(accept, &QPushButton::clicked, &dlg, [&] {
            form.targetList = ansi(list->currentText());
            form.targetDict = ansi(dict->currentText());
            form.updateSpeciesList = updateList->isChecked();
            form.updatePopupLists = updatePopups->isChecked();
            form.importReleveData = releves->isChecked();
            // validate reads the form, so the controls are written to it first. If it returns
            // false the dialog stays open for another try; a form without validate closes at once.
            if (!form.validate || form.validate(form)) dlg.accept();
        });
        // The file's names above it are only shown: the first choice is the target list.
        list->setFocus();
        return dlg.exec() == QDialog::Accepted;
    }

    // The picker is lent to the mapping for the life of the dialog and taken back afterwards,
    // because it captures this object. The dialog's result is not needed: each choice is in the
    // mapping already.
    void replaceSpecies(SpeciesMapping &mapping) override
    {
        mapping.picker = [this](const std::string &title) -> std::optional<int> {
            species::SPECIES picker;
            const auto picked = picker.Pick(title);
            // A cancelled pick and one without a positive species number both count as no species.
            if (!picked || picked->nSpecies <= 0) return std::nullopt;
            return picked->nSpecies;
        };
        ReplaceDialog dlg(parent_, mapping);
        dlg.exec();
        mapping.picker = {};
    }

  private:
    // "Import_Xml_Replacespecies": one row per species, closed only by "&OK".
    class ReplaceDialog : public QDialog
    {
      public:
        // Table row r stands for mapping.rows[r] throughout. The handlers keep r, so the rows must
        // not be sorted or removed while the dialog is open.
        ReplaceDialog(QWidget *parent, SpeciesMapping &mapping) : QDialog(parent), mapping_(mapping)
        {
            setObjectName("Import_Xml_Replacespecies");
            setWindowTitle(
                text("Map taxa from XML file with taxa from species list '" + mapping.listName + "'"));
            setWindowFlag(Qt::WindowCloseButtonHint, false);
            table_ = new QTableWidget(int(mapping.rows.size()), 4, this);
            table_->setObjectName("101");
            table_->setHorizontalHeaderLabels(
                {"Nr in XML file", "Species name in XML file", "Nr in PW species list", "Action"});
            const int widths[] = {80, 180, 100, 80};
            for (int c = 0; c < 4; ++c)
                table_->setColumnWidth(c, widths[c]);
            table_->horizontalHeader()->setStretchLastSection(true);
            table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
            for (int r = 0; r < int(mapping.rows.size()); ++r) {
                table_->setItem(r, 0, new QTableWidgetItem(QString::number(mapping.rows[size_t(r)].fileNr)));
                table_->setItem(r, 1, new QTableWidgetItem(text(mapping.rows[size_t(r)].name)));
                // show() writes into this item without a test, so it has to exist before the first
                // show(r). The action list is put in its cell before that call too, or its text
                // would not be set.
                table_->setItem(r, 2, new QTableWidgetItem);
                auto *action = new QComboBox(table_);
                action->setObjectName("action" + QString::number(r));
                for (const std::string &a : mapping.actions())
                    action->addItem(text(a));
                table_->setCellWidget(r, 3, action);
                // The signal comes from the user's choice only, so show() can set the list without
                // calling this again. The row is redrawn from the mapping, so number and action
                // show what it holds after setAction, not just what was chosen.
                QObject::connect(action, &QComboBox::activated, this, [this, r, action] {
                    mapping_.setAction(size_t(r), ansi(action->currentText()));
                    show(r);
                });
                show(r);
            }
            QObject::connect(table_, &QTableWidget::cellDoubleClicked, this, [this](int r, int c) {
                // A double click on the list number is a short way to choose "replace" for that
                // row; the other columns do nothing.
                if (c != 2) return;
                mapping_.setAction(size_t(r), "replace");
                show(r);
            });
            auto *all = new QComboBox(this);
            all->setObjectName("102");
            all->addItem(QString());
            for (const std::string &a : mapping.actions())
                all->addItem(text(a));
            QObject::connect(all, &QComboBox::activated, this, [this, all] {
                const std::string action = ansi(all->currentText());
                // The else belongs to this if, not to the loop. When replaceAll succeeds all rows
                // are redrawn and the choice stays visible; when it returns false, or the blank
                // entry was chosen, the list goes back to blank.
                if (!action.empty() && mapping_.replaceAll(action))
                    for (int r = 0; r < table_->rowCount(); ++r)
                        show(r);
                else
                    all->setCurrentIndex(0);
            });
            auto *save = core::ui::namedButton(this, "1002", "Save species list to file");
            QObject::connect(save, &QPushButton::clicked, this, [this] { mapping_.save(); });
            auto *help = core::ui::namedButton(this, "998", "&Help");
            QObject::connect(help, &QPushButton::clicked, this, [] { core::ui::MYHELPTOPIC(139); });
            auto *ok = core::ui::namedButton(this, "1001", "&OK");
            ok->setDefault(true);
            QObject::connect(ok, &QPushButton::clicked, this, [this] {
                closing_ = true;
                accept();
            });
            core::ui::fitColumns(*table_);
            auto *layout = new QVBoxLayout(this);
            layout->addWidget(table_);
            auto *row = new QHBoxLayout;
            row->addWidget(new QLabel("Replace all actions with ...", this));
            row->addWidget(all);
            row->addStretch();
            row->addWidget(save);
            row->addWidget(help);
            row->addWidget(ok);
            layout->addLayout(row);
            // The width follows the fitted columns but is at least 560: columns of 700 pixels give
            // 740, columns of 400 would give 440 and so get 560.
            resize(std::max(560, core::ui::columnsWidth(*table_) + 40), 360);
        }

        // Escape and a close request from the window system both arrive here, so hiding the close
        // button alone would not keep the dialog open.
        void reject() override
        {
            // Only "&OK" closes the dialog.
            if (closing_) QDialog::reject();
        }

      private:
        // Redraws the number and the action of row r from the mapping; a row without a positive
        // list number shows 0. The name hides QWidget::show() in this class, but exec() still uses
        // the base one.
        void show(int r)
        {
            const SpeciesMapRow &row = mapping_.rows[size_t(r)];
            table_->item(r, 2)->setText(row.listNr > 0 ? QString::number(row.listNr) : QString("0"));
            if (auto *action = qobject_cast<QComboBox *>(table_->cellWidget(r, 3)))
                action->setCurrentText(text(row.action));
        }

        SpeciesMapping &mapping_;
        QTableWidget *table_ = nullptr;
        // Set just before accept(), so that reject() is let through from then on.
        bool closing_ = false;
    };

    QWidget *parent_;
};

// Owns the XML windows; the import code holds a plain pointer to them until removeImporters()
// clears it.
std::unique_ptr<QtXmlImportWindows> installed;

} // namespace

// Installs the XML windows before their importer is registered, so an import that starts finds
// them. The field-edition dialog is a function that keeps the parent.
void registerImporters(QWidget *parent)
{
    installed = std::make_unique<QtXmlImportWindows>(parent);
    installXmlImportWindows(installed.get());
    registerImporter(kXmlImport, [] { IMP_XML(); });
    registerCornellImporter(parent);
    registerSpecTableImporter(parent);
    registerSpeciesDbImporter(parent);
    installXmlCeDialog([parent](XmlCeOptions &options) { return xmlCeDialog(parent, options); });
    registerImporter(kFieldImport, [] { IMP_XML_CE(); });
    registerHeaderImporters(parent);
}

// Undoes registerImporters(). The importers go first, then the dialog function and the window
// pointer, and the object behind that pointer is destroyed last.
void removeImporters()
{
    removeCornellImporter();
    removeSpecTableImporter();
    removeSpeciesDbImporter();
    removeHeaderImporters();
    registerImporter(kXmlImport, {});
    registerImporter(kFieldImport, {});
    installXmlCeDialog({});
    installXmlImportWindows(nullptr);
    installed.reset();
}

} // namespace importing::ui
