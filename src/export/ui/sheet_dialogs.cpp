// The data-sheet dialog, the printing of a sheet and the sheet on the clipboard.
#include "export/ui/sheet_dialogs.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGridLayout>
#include <QPushButton>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "core/dictionary.h"
#include "core/global.h"
#include "core/globals.h"
#include "core/prompt.h"
#include "core/ui/ansi_text.h"
#include "export/driver/export.h"
#include "export/driver/mode_table.h"
#include "export/driver/walk.h"
#include "export/checklist.h"
#include "export/ketlon.h"
#include "export/sdf.h"
#include "export/sheets.h"
#include "export/table.h"
#include "export/ui/export_dialog.h"
#include "species/flora.h"
#include "xbase/runtime.h"

namespace exporting::ui
{

namespace
{

QCheckBox *check(QWidget *parent, QVBoxLayout *into, const char *id, const char *caption, bool on)
{
    auto *box = new QCheckBox(caption, parent);
    box->setObjectName(id);
    box->setChecked(on);
    into->addWidget(box);
    return box;
}

// The wait cursor while a sheet is built.
std::string sheetUnderWaitCursor(const std::function<std::string()> &sheet)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::string text;
    try {
        text = sheet();
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
    return text;
}

bool dialogSetup(QPrinter &printer, QWidget *parent)
{
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

SheetPrintSetup &printSetup()
{
    static SheetPrintSetup setup = dialogSetup;
    return setup;
}

} // namespace

bool Releves(EXPORT &owner)
{
    EcoAttached eco;
    const species::FLORA *flora = species::flora();
    const bool indicators = flora && !flora->aEcoSub.empty();
    ExportDialog dlg(owner, "Dialog_Export_Releves32", "Export releves to file", 59);
    QVBoxLayout *b = dlg.body();
    dlg.addFileEdit(xbase::PadR("releves.txt ", 255));
    QCheckBox *header = check(&dlg, b, "103", "Header data", true);
    QCheckBox *empty = check(&dlg, b, "108", "Empty entries", false);
    QCheckBox *remarks = check(&dlg, b, "105", "Remarks", true);
    QCheckBox *ecological = check(&dlg, b, "104", "Ecological data", false);
    ecological->setEnabled(indicators);
    QCheckBox *associa = check(&dlg, b, "106", "Associa analysis", false);
    associa->setEnabled(false);
    QCheckBox *original = check(&dlg, b, "109", "Export original species names", false);
    QObject::connect(header, &QCheckBox::toggled, empty, &QWidget::setEnabled);
    bool ran = false;
    dlg.run = [&](ExportDialog &d) {
        RelevesInfo info;
        info.e1Folder = d.folder();
        info.e2File = d.fileName();
        info.e3Header = header->isChecked();
        info.e4Remarks = remarks->isChecked();
        info.e5IndicVal = ecological->isChecked();
        info.e6InclEmpty = empty->isChecked();
        info.e7InclAsso = associa->isChecked();
        info.e8Original = original->isChecked();
        ExportRun run(d, d.lCancel);
        ran = EXP_RELEVES(run, info);
    };
    dlg.exec();
    return ran;
}

bool Sdf(EXPORT &owner)
{
    ExportDialog dlg(owner, "Dialog_Export_Sdf", "Export to SDF formatted (fixed length) database", 34);
    QVBoxLayout *b = dlg.body();
    dlg.addFileEdit(xbase::PadR("pwexport.hab", 255), "Header data");
    const auto edit = [&](const char *id, const char *label, const char *file) {
        auto *row = new QHBoxLayout;
        row->addWidget(new QLabel(label, &dlg));
        auto *line = new QLineEdit(file, &dlg);
        line->setObjectName(id);
        row->addWidget(line, 1);
        b->addLayout(row);
        return line;
    };
    QLineEdit *species = edit("103", "Species data", "pwexport.abu");
    QLineEdit *remarks = edit("104", "Remarks", "pwexport.rem");
    QLineEdit *structure = edit("105", "Information", "pwexport.str");
    // The four names line up.
    std::vector<QLabel *> labels;
    int width = 0;
    for (QLabel *label : dlg.findChildren<QLabel *>())
        if (QStringList{"Header data", "Species data", "Remarks", "Information"}.contains(label->text())) {
            labels.push_back(label);
            width = std::max(width, label->sizeHint().width());
        }
    for (QLabel *label : labels)
        label->setMinimumWidth(width);
    const auto text = [](QLineEdit *line) {
        return xbase::RTrim(core::ui::toAnsi(line->text()).value_or(std::string()));
    };
    // Every file needs a name.
    dlg.gate = [&] {
        for (QLineEdit *line : {species, remarks, structure})
            if (text(line).empty()) {
                core::prompt().alert("Empty file name");
                return false;
            }
        return dlg.fileGate();
    };
    bool ran = false;
    dlg.run = [&](ExportDialog &d) {
        SdfInfo info;
        info.e1Folder = d.folder();
        info.e2Header = d.fileName();
        info.e3Species = text(species);
        info.e4Remarks = text(remarks);
        info.e5Structure = text(structure);
        ExportRun run(d, d.lCancel);
        ran = EXP_SDF(run, info, owner.aCumHabFlds, owner.aCumAbuFlds);
    };
    dlg.exec();
    return ran;
}

bool Syntaxon(EXPORT &owner)
{
    ExportDialog dlg(owner, "Dialog_Export_Syntaxon", "Export to SYNTAXON input file", 37);
    dlg.addFileEdit(xbase::PadR("pwexport.csv", 255));
    QButtonGroup *values = radios(&dlg, dlg.body(), "Cover ",
                                  {{"104", "Original codes"}, {"105", "Percentages (0-100)"}, {"106", "Ordinal (0-9)"}}, 1);
    QObject::connect(values, &QButtonGroup::idClicked, &dlg, [](int id) {
        if (id == 3)
            if (core::GLOBAL *g = core::OGLOBAL()) g->Perc2Ord();
    });
    bool ran = false;
    dlg.run = [&](ExportDialog &d) {
        TableInfo info;
        info.e1Folder = d.folder();
        info.e2File = d.fileName();
        info.e4Orientation = 2;
        info.e5Values = values->checkedId();
        if (const core::GLOBAL *g = core::OGLOBAL()) info.e8Perc2Ord = g->aPerc2Ord;
        info.e10Layers = owner.aCombine;
        info.e11Field = 1;
        info.e13Original = false;
        info.e14Format = 2;
        ExportRun run(d, d.lCancel);
        ran = EXP_TABLE(run, info, owner.aComHabFlds, {}, {}, true);
    };
    dlg.exec();
    return ran;
}

bool CheckList(EXPORT &owner)
{
    ExportDialog dlg(owner, "Dialog_Export_CheckList", "Export to a species check list", 104, "&Export", "115");
    QVBoxLayout *b = dlg.body();
    dlg.addFileEdit(xbase::PadR("checklst.txt", 255));
    QButtonGroup *sort =
        radios(&dlg, b, "Sort species list", {{"105", "Alphabetically"}, {"106", "Systematically"}}, 1);
    QButtonGroup *layout =
        radios(&dlg, b, "Format output file", {{"107", "Semi colon delimited"}, {"108", "SDF (fixed length)"}}, 1);
    QCheckBox *releves = check(&dlg, b, "109", "Include reference to the releve numbers", false);
    bool ran = false;
    dlg.run = [&](ExportDialog &d) {
        CheckListInfo info;
        info.e1Folder = d.folder();
        info.e2File = d.fileName();
        info.e3Sort = sort->checkedId();
        info.e4Layout = layout->checkedId();
        info.e5Releves = releves->isChecked();
        ExportRun run(d, d.lCancel);
        ran = EXP_CHECKLST(run, info);
    };
    dlg.exec();
    return ran;
}

bool Ketlon(EXPORT &)
{
    QDialog dlg(QApplication::activeWindow());
    dlg.setObjectName("Dialog_Export_Ketlon");
    dlg.setWindowTitle("Export naar Ketlon");
    auto *grid = new QGridLayout(&dlg);
    std::vector<std::string> labels;
    // The open database's header fields, else the dictionary's.
    if (const core::GLOBAL *g = core::OGLOBAL())
        for (const core::DictRow &row : !g->aDictHab.empty() || g->aDict.size() < 2 ? g->aDictHab : g->aDict[1])
            labels.push_back(xbase::RTrim(core::dictText(row, core::kDicDesc)));
    const auto combo = [&](const char *id, const char *label, int row, bool withLabels) {
        grid->addWidget(new QLabel(label, &dlg), row, 0);
        auto *box = new QComboBox(&dlg);
        box->setObjectName(id);
        if (withLabels)
            for (const std::string &l : labels)
                box->addItem(core::ui::fromAnsi(l));
        grid->addWidget(box, row, 1, 1, 2);
        return box;
    };
    const auto fileRow = [&](const char *editId, const char *buttonId, const char *label, int row) {
        grid->addWidget(new QLabel(label, &dlg), row, 0);
        auto *line = new QLineEdit(&dlg);
        line->setObjectName(editId);
        line->setReadOnly(true);
        grid->addWidget(line, row, 1);
        auto *pick = new QPushButton("...", &dlg);
        pick->setObjectName(buttonId);
        grid->addWidget(pick, row, 2);
        return std::pair{line, pick};
    };
    QComboBox *local = combo("102", "Field with the local vegetation type", 0, true);
    QComboBox *national = combo("103", "Field with the national vegetation type", 1, true);
    auto [project, pickProject] = fileRow("101", "112", "Projectdatabase", 2);
    QComboBox *subProjects = combo("107", "Deelprojecten", 3, false);
    auto [catalogue, pickCatalogue] = fileRow("104", "105", "Catalogus", 4);
    pickProject->setToolTip("Selecteer een bestand");
    QObject::connect(pickProject, &QPushButton::clicked, &dlg, [&, project = project] {
        const std::string file =
            core::prompt().openFile("Selecteer een Ketlon-projectdatabase", "Access database (*.mdb) |*.mdb|", "");
        if (file.empty()) return;
        const std::vector<std::string> found = ISKETLONPROJECT(file);
        if (found.empty()) return;
        project->setText(core::ui::fromAnsi(file));
        subProjects->clear();
        for (const std::string &p : found)
            subProjects->addItem(core::ui::fromAnsi(p));
        subProjects->setCurrentIndex(0);
    });
    QObject::connect(pickCatalogue, &QPushButton::clicked, &dlg, [&, catalogue = catalogue] {
        const std::string file =
            core::prompt().openFile("Selecteer de Ketlon-catalogus", "Access database (*.mdb) |*.mdb|", "");
        if (!file.empty()) catalogue->setText(core::ui::fromAnsi(file));
    });
    auto *buttons = new QHBoxLayout;
    const auto button = [&](const char *id, const char *caption) {
        auto *b = new QPushButton(caption, &dlg);
        b->setObjectName(id);
        buttons->addWidget(b);
        return b;
    };
    QPushButton *run = button("1001", "&Export");
    QPushButton *cancel = button("1002", "&Cancel");
    button("998", "&Help");
    grid->addLayout(buttons, 5, 0, 1, 3);
    QObject::connect(cancel, &QPushButton::clicked, &dlg, &QDialog::reject);
    QObject::connect(run, &QPushButton::clicked, &dlg, [&, project = project, catalogue = catalogue] {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        for (QWidget *w : dlg.findChildren<QWidget *>())
            w->setEnabled(false);
        const bool done = EXP_KETLON(local->currentText().toStdString(), national->currentText().toStdString(),
                                     project->text().toStdString(), catalogue->text().toStdString(),
                                     subProjects->currentText().toStdString());
        for (QWidget *w : dlg.findChildren<QWidget *>())
            w->setEnabled(true);
        QApplication::restoreOverrideCursor();
        if (done) dlg.accept();
    });
    dlg.exec();
    return false;
}

bool printSheet(QPrinter &printer, const std::string &text)
{
    printer.setDocName("Releve");
    QPainter painter;
    if (!painter.begin(&printer)) {
        core::prompt().alert("Printer not ready!");
        return false;
    }
    QFont font("Courier New");
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    font.setPointSize(11);
    painter.setFont(font);
    const QFontMetricsF metrics(font, &printer);
    const double lineHeight = metrics.height();
    const double left = 10 * metrics.horizontalAdvance(QLatin1Char('M'));
    const double pageHeight = printer.pageLayout().paintRectPixels(printer.resolution()).height();
    std::vector<std::string> lines;
    for (size_t from = 0;;) {
        const size_t at = text.find("\r\n", from);
        lines.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos) break;
        from = at + 2;
    }
    const std::vector<PrintedLine> placed = sheetPrintLayout(lines.size(), pageHeight, lineHeight);
    int page = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (placed[i].page != page) {
            printer.newPage();
            page = placed[i].page;
        }
        painter.drawText(QPointF(left, placed[i].top + metrics.ascent()), core::ui::fromAnsi(lines[i]));
    }
    return painter.end();
}

SheetPrintSetup setPrintReleveSetup(SheetPrintSetup setup)
{
    SheetPrintSetup previous = printSetup();
    printSetup() = setup ? std::move(setup) : SheetPrintSetup(dialogSetup);
    return previous;
}

void PrintReleve(QWidget *parent, const std::function<std::string()> &sheet)
{
    QPrinter printer;
    if (!printSetup()(printer, parent)) return;
    printSheet(printer, sheetUnderWaitCursor(sheet ? sheet : [] { return CURRENTRELEVESHEET(true); }));
}

void COPY2CLIP()
{
    QApplication::clipboard()->setText(core::ui::fromAnsi(sheetUnderWaitCursor([] { return CURRENTRELEVESHEET(false); })));
}

void registerSheetDialogs()
{
    registerModeDialog(0, [](EXPORT &e) { return Releves(e); });
    registerModeDialog(6, [](EXPORT &e) { return Sdf(e); });
    registerModeDialog(11, [](EXPORT &e) { return Syntaxon(e); });
    registerModeDialog(18, [](EXPORT &e) { return CheckList(e); });
    registerModeDialog(21, [](EXPORT &e) { return Ketlon(e); });
}

} // namespace exporting::ui
