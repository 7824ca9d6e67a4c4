// The import dialog, its browse of the source table and the import command.
#include "species/ui/import_dialog.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>

#include <algorithm>
#include <climits>
#include <filesystem>

#include "core/access.h"
#include "core/dbfaccess.h"
#include "core/files.h"
#include "core/globals.h"
#include "core/names.h"
#include "core/ui/ansi_text.h"
#include "core/ui/appearance.h"
#include "core/ui/dialog_parts.h"
#include "core/ui/help_topic.h"
#include "platform/ascii.h"
#include "platform/codepage.h"
#include "species/flora.h"
#include "species/import.h"
#include "species/list_common.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"

namespace species
{

namespace
{

// Turns a dBase table into a new species list by letting the user map its fields in a modal
// dialog. ImportDlg checks the user and the file, shows the dialog, then closes the work area
// "sou" and rescans if a list was created. The combo boxes and the browse all read "sou", so it
// must be open before the dialog is built. A click on Import packs the input into an ImportRequest
// and passes the dialog itself to Import as the progress display.
constexpr long kHeaderBackground = 12632256; // light grey
// 16711680 is 0xFF0000; a colour reference keeps blue in the high byte, so this is blue and not
// red.
constexpr long kHeaderText = 16711680;       // blue

// Every field of the source's visible records, read when a cell is shown. The import closes
// the source while the dialog is up, so the area is looked up by its alias each time.
class SourceModel : public QAbstractTableModel
{
  public:
    explicit SourceModel(QObject *parent) : QAbstractTableModel(parent)
    {
        xbase::WorkArea *source = core::workspace().find("sou");
        if (!source) return;
        for (int i = 0; i < source->table().fieldCount(); ++i)
            fields_.push_back(QString::fromStdString(source->table().field(i).name));
        source->setOrder(size_t{0});
        // Keeps record numbers, not positions: if only records 1 and 3 are visible, row 1 of the
        // browse leads to record 3.
        for (source->goTop(); !source->eof(); source->skip(1))
            records_.push_back(source->recNo());
    }
    int rowCount(const QModelIndex &parent = {}) const override
    {
        // A table has no child rows, hence 0 under a valid parent. Qt counts rows in int, so the
        // size is capped before the cast.
        return parent.isValid() ? 0 : static_cast<int>(std::min<size_t>(records_.size(), INT_MAX));
    }
    int columnCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(fields_.size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        xbase::WorkArea *source = core::workspace().find("sou");
        // Once the source is closed the rows remain but their cells turn blank, so a repaint
        // during the import does no harm.
        if (role != Qt::DisplayRole || !index.isValid() || !source) return {};
        // Showing a cell moves the record pointer of the shared area, so code using "sou" can't
        // count on its current record once events have run.
        source->goTo(records_[static_cast<size_t>(index.row())]);
        const std::string text = xbase::RTrim(xbase::cValToChar(source->fieldValue(index.column())));
        // Cuts the text at its first line break to keep a cell on one line. Without a break
        // find_first_of gives npos, and substr keeps the whole text.
        return platform::oemToUtf8(text.substr(0, text.find_first_of("\r\n")));
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (role != Qt::DisplayRole) return {};
        if (orientation == Qt::Vertical) return section + 1;
        return section < static_cast<int>(fields_.size()) ? fields_[static_cast<size_t>(section)]
                                                          : QVariant();
    }

  private:
    std::vector<QString> fields_;
    std::vector<uint32_t> records_;
};

// Drops folder and extension and lowers the case: "MyList.dbf" gives "mylist".
std::string lowerBaseName(const std::string &file)
{
    return platform::asciiLower(std::filesystem::path(file).stem().string());
}

} // namespace

void POPULATECOMBO(QComboBox &combo)
{
    combo.clear();
    for (const std::string &name : sourceFieldNames())
        combo.addItem(QString::fromStdString(name));
    // An empty combo gets index -1, the same value chosen() returns for a field that is not
    // included.
    combo.setCurrentIndex(combo.count() > 0 ? 0 : -1);
}

namespace ui
{

using core::ui::namedButton;

ImportDialog::ImportDialog(FLORA &flora, const std::string &sourceFile, QWidget *parent)
    : QDialog(parent), flora_(flora), sourceFile_(sourceFile)
{
    setObjectName("Import_Specieslist");
    setWindowTitle(core::ui::fromAnsi("Import species list " + lowerBaseName(sourceFile)));
    auto *grid = new QGridLayout(this);

    name_ = new QLineEdit(this);
    name_->setObjectName("24");
    name_->setMaxLength(255);
    auto *nameLabel = new QLabel("Name for new species list", this);
    nameLabel->setBuddy(name_);
    grid->addWidget(nameLabel, 0, 0);
    grid->addWidget(name_, 0, 1);

    names_ = new QComboBox(this);
    names_->setObjectName("30");
    POPULATECOMBO(*names_);
    auto *namesLabel = new QLabel("Species names", this);
    namesLabel->setBuddy(names_);
    grid->addWidget(namesLabel, 1, 0);
    grid->addWidget(names_, 1, 1);

    synonyms_ = optional("16", "Synonyms included", "17");
    numbers_ = optional("18", "Species numbers included", "21");
    codes_ = optional("19", "7 character abbreviation included", "22");
    common_ = optional("20", "Common names included", "23");
    int row = 2;
    // Box and combo share a row because only the second call advances it: the four pairs take rows
    // 2 to 5, and the three flags below take 6 to 8.
    for (const Optional *o : {&synonyms_, &numbers_, &codes_, &common_}) {
        grid->addWidget(o->box, row, 0);
        grid->addWidget(o->combo, row++, 1);
    }

    const auto check = [this](const char *id, const char *caption) {
        auto *box = new QCheckBox(caption, this);
        box->setObjectName(id);
        return box;
    };
    genus_ = check("27", "Genus names included");
    author_ = check("29", "Author citation included");
    protect_ = check("32", "Create protected  list");
    for (QCheckBox *box : {genus_, author_, protect_})
        grid->addWidget(box, row++, 0, 1, 2);

    auto *browse = new QTableView(this);
    browse->setObjectName("31");
    browse->setModel(new SourceModel(browse));
    browse->setEditTriggers(QAbstractItemView::NoEditTriggers);
    const QColor background = core::ui::colorFromRef(kHeaderBackground);
    const QColor text = core::ui::colorFromRef(kHeaderText);
    browse->horizontalHeader()->setStyleSheet(
        QString("QHeaderView::section { background-color: %1; color: %2; }")
            .arg(background.name(), text.name()));
    if (const core::ACCESS *access = core::OACCESS())
        browse->setFont(core::ui::toQFont(core::ui::GETFONT(access->cIniFile, "Browse")));
    // By now row is 9, so the browse spans rows 0 to 8 beside the input; the bar, the status and
    // the buttons follow in rows 9, 10 and 11.
    grid->addWidget(browse, 0, 2, row, 1);

    bar_ = new QProgressBar(this);
    bar_->setObjectName("28");
    bar_->setTextVisible(false);
    // A range of 0 to 0 would make Qt show a moving busy bar, so the idle bar gets 0 to 1.
    bar_->setRange(0, 1);
    bar_->setValue(0);
    status_ = new QLabel(this);
    status_->setObjectName("1010");
    grid->addWidget(bar_, row, 0, 1, 3);
    grid->addWidget(status_, row + 1, 0, 1, 3);

    QPushButton *importButton = nullptr;
    auto *help = namedButton(this, "998", "&Help");
    grid->addLayout(core::ui::closingButtons(*this, "&Import", importButton, {help}), row + 2, 0, 1, 3);
    connect(importButton, &QPushButton::clicked, this, [this] { runImport(); });
    connect(help, &QPushButton::clicked, this, [] { core::ui::MYHELPTOPIC(121); });
}

ImportDialog::Optional ImportDialog::optional(const char *boxId, const QString &caption, const char *comboId)
{
    Optional o;
    o.box = new QCheckBox(caption, this);
    o.box->setObjectName(boxId);
    o.combo = new QComboBox(this);
    o.combo->setObjectName(comboId);
    o.combo->setEnabled(false);
    // The lambda needs its own copy of the pointer, as the local o is gone when the signal fires.
    QComboBox *combo = o.combo;
    connect(o.box, &QCheckBox::toggled, this, [combo](bool on) {
        // Ticking refills the combo and so selects the first field again; an earlier choice
        // doesn't survive unticking.
        if (on)
            POPULATECOMBO(*combo);
        else
            combo->clear();
        combo->setEnabled(on);
    });
    return o;
}

int ImportDialog::chosen(const Optional &o) const
{
    return o.box->isChecked() ? o.combo->currentIndex() : -1;
}

void ImportDialog::runImport()
{
    const std::optional<std::string> typed = core::ui::acceptAnsi(name_->text());
    if (!typed) return;
    const std::string name(platform::trimBlanks(*typed));
    // A refused name leaves the dialog open with the focus back on the name, so the user can
    // correct it.
    if (!core::VALIDDBFNAME(name, true) || !flora_.ValidList(name)) {
        name_->setFocus();
        return;
    }
    ImportRequest request;
    request.listName = name;
    request.genusNames = genus_->isChecked();
    request.authorCitation = author_->isChecked();
    request.protectedList = protect_->isChecked();
    request.sourceFile = sourceFile_;
    // The position in this list tells the fields apart: names, synonyms, numbers, codes, common
    // names. With names on field 0 and only numbers ticked, on field 3, it is {0, -1, 3, -1, -1}.
    request.fields = {names_->currentIndex(), chosen(synonyms_), chosen(numbers_), chosen(codes_),
                      chosen(common_)};
    if (!VALIDFIELDS(request.fields)) return;
    // Import reports back through this dialog, and setText runs the event loop; disabling the
    // widgets keeps a second import from being started meanwhile.
    setEnabled(false);
    imported_ = Import(flora_, *this, request);
    // Closes the dialog whether or not the list was created; the caller learns the outcome from
    // imported(), not from the dialog result.
    accept();
}

void ImportDialog::setTotal(long long total)
{
    total_ = std::max(0LL, total);
    // The maximum stays between 1 and INT_MAX: a total of 0 would otherwise turn on the busy
    // display, and a huge one would overflow the cast.
    bar_->setRange(0, static_cast<int>(std::min<long long>(std::max(total_, 1LL), INT_MAX)));
}

void ImportDialog::set(long long position)
{
    // QProgressBar ignores values outside its range, so a position of 250 with a total of 200 is
    // shown as 200 instead of leaving the bar where it was.
    bar_->setValue(static_cast<int>(std::clamp<long long>(position, 0, bar_->maximum())));
}

void ImportDialog::setText(const std::string &text)
{
    status_->setText(core::ui::fromAnsi(text));
    // Lets the new text be painted while the import holds the thread; clicks and keys are held
    // back, not handled in the middle of the work.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace ui

void ImportDlg(FLORA &flora)
{
    if (!managerOnly("Only the manager is allowed to import a species list")) return;
    const std::string file = core::GETFILE("All files (*.dbf) |*.dbf|", "Select import file");
    if (file.empty() || !PROPERIMPFILE(file)) return;
    bool imported = false;
    {
        ui::ImportDialog dialog(flora, file, QApplication::activeWindow());
        dialog.exec();
        // Copied out because the dialog ends with this block; its browse is thereby gone before
        // "sou" is closed below, which also happens after a cancel.
        imported = dialog.imported();
    }
    core::workspace().close("sou");
    if (imported) core::MSGRUN("Finishing...", {}, [&flora] { flora.Scan(); });
}

} // namespace species
