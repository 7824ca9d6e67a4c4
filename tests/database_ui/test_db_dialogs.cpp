// The dialogs of the database commands and the provenance meta data, offscreen: resource
// names, control ids and captions, and their accept and cancel paths (an accepting button
// whose check refuses leaves the dialog open).
#include "core_ui/drive.h"

#include "database/ui/db_dialogs.h"
#include "database/ui/tadmin_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>

namespace
{

using database::ui::QtCommandWindows;

std::string caption(QWidget *dialog, const char *id)
{
    auto *button = drive::child<QAbstractButton>(dialog, id);
    return button ? button->text().toStdString() : std::string("<none>");
}

// Takes pairs of control id and expected caption. The id is streamed into the failure message
// because a mismatch inside the loop would otherwise not tell which control was wrong.
void expectCaptions(QWidget *dialog, const std::vector<std::pair<const char *, const char *>> &buttons)
{
    for (const auto &[id, text] : buttons) EXPECT_EQ(caption(dialog, id), text) << id;
}

// Folds caption and width of a column into one string, such as "Folder:80", so that a single
// vector comparison covers the number, order, captions and widths of the columns. The table must
// have a header item for every column, since horizontalHeaderItem returns null where none was set.
std::vector<std::string> headings(QTableWidget *table)
{
    std::vector<std::string> out;
    for (int c = 0; c < table->columnCount(); ++c) {
        out.push_back(table->horizontalHeaderItem(c)->text().toStdString() + ":" +
                      std::to_string(table->columnWidth(c)));
    }
    return out;
}

// Two floras and two dictionaries are offered, so a test can move to index 1 and see a real
// change. The extended header starts out chosen and enabled, which makes it visible when the
// dictionary callback takes both away.
database::CreateForm createForm()
{
    database::CreateForm form;
    form.folders = {"Group"};
    form.floras = {"Floraned", "Heukels"};
    form.flora = "Floraned";
    form.dicts = {"Default dictionary", "Qrn"};
    form.dict = "Default dictionary";
    form.maps = {"Nl"};
    form.map = "Nl";
    form.min = 1;
    form.max = 500;
    form.headerExtended = true;
    form.headerEnabled = true;
    return form;
}

// The script given to whenShown is registered first because createNew does not return until the
// dialog is closed. The script works on the open dialog, and the form is examined after the call.
TEST(CreateDialog, ControlsCaptionsAndTheCheckedAccept)
{
    QtCommandWindows windows;
    database::CreateForm form = createForm();
    std::vector<std::string> chosenLists;
    // Records the flora names reported to the callback. The later comparison with the single entry
    // "Heukels" shows that filling the box with "Floraned" on opening reports nothing and that one
    // change reports once.
    form.floraChosen = [&](const std::string &flora) { chosenLists.push_back(flora); };
    // Changes the form during the dialog, as a dictionary with a standard structure would. The
    // dialog has to read both flags back after the call: button 110 becomes checked and 111 is
    // disabled.
    form.dictChosen = [](database::CreateForm &f) {
        f.headerExtended = false;
        f.headerEnabled = false;
    };
    int checks = 0;
    drive::whenShown([&](QWidget *d) {
        EXPECT_EQ(d->objectName(), "CreateNew32");
        EXPECT_EQ(d->windowTitle(), "Create a new database");
        for (const char *id : {"101", "112", "113"}) drive::child<QLineEdit>(d, id);
        for (const char *id : {"116", "108", "117", "115"}) drive::child<QComboBox>(d, id);
        EXPECT_TRUE(drive::child<QComboBox>(d, "116")->isEditable());
        expectCaptions(d, {{"106", "Private"}, {"107", "Common"}, {"110", "Standard"}, {"111", "Extended"},
                           {"103", "Standard"}, {"104", "Extended"}, {"1", "&Create"}, {"2", "Cancel"},
                           {"998", "Help"}});
        EXPECT_TRUE(drive::child<QRadioButton>(d, "111")->isChecked());
        EXPECT_FALSE(drive::child<QRadioButton>(d, "106")->isEnabled()) << "single user: no area choice";
        // Index 1 is "Heukels" here and "Qrn" in the dictionary box below; both names must come
        // back in the form after the accept.
        drive::child<QComboBox>(d, "108")->setCurrentIndex(1);
        drive::child<QComboBox>(d, "117")->setCurrentIndex(1);
        EXPECT_TRUE(drive::child<QRadioButton>(d, "110")->isChecked()) << "the dictionary's structure";
        EXPECT_FALSE(drive::child<QRadioButton>(d, "111")->isEnabled());
        drive::type(d, "101", "Veg");
        drive::child<QComboBox>(d, "116")->setEditText("Group");
        // The maximum is still 500 from createForm, so the check f.max == 900 refuses this press.
        // After 900 is typed the second press passes, which makes two checks in total.
        drive::click(d, "1");
        EXPECT_TRUE(d->isVisible()) << "the refused input keeps the dialog open";
        drive::type(d, "113", "900");
        drive::click(d, "1");
    });
    // The check receives the form with the values typed so far, not those it was opened with;
    // otherwise the 900 would not reach it.
    const bool created = windows.createNew(form, [&](const database::CreateForm &f) {
        ++checks;
        return f.max == 900;
    });
    ASSERT_TRUE(created);
    EXPECT_EQ(checks, 2);
    EXPECT_EQ(form.name, "Veg");
    EXPECT_EQ(form.folder, "Group");
    EXPECT_EQ(form.flora, "Heukels");
    EXPECT_EQ(form.dict, "Qrn");
    // This false was set by dictChosen, not by a click, so the callback's change must survive the
    // accept. The minimum below was left alone and keeps its 1.
    EXPECT_FALSE(form.headerExtended);
    EXPECT_EQ(form.min, 1);
    EXPECT_EQ(chosenLists, std::vector<std::string>{"Heukels"});

    // The check passed to this second call would accept anything, so a false result can come from
    // the cancel button alone. It gets a new form because the accepted run has changed the first
    // one.
    drive::whenShown([](QWidget *d) { drive::click(d, "2"); });
    database::CreateForm again = createForm();
    EXPECT_FALSE(windows.createNew(again, [](const database::CreateForm &) { return true; }));
}

TEST(TargetDialogs, RenameAndCopyFrom)
{
    QtCommandWindows windows;
    // Rename and copy share one entry point, and the flag selects resource name, title and accept
    // caption. The trace tells which of the two passes failed.
    for (const bool copy : {false, true}) {
        SCOPED_TRACE(copy);
        database::TargetForm form;
        form.caption = copy ? "Copy database from /X/ to..." : "Rename database Old";
        form.name = "Old";
        form.folders = {"Grp"};
        // Area 2 must show as button 103 checked and, as the script does not touch the area, come
        // back as 2.
        form.area = 2;
        drive::whenShown([&](QWidget *d) {
            EXPECT_EQ(d->objectName(), copy ? "CopyFrom32" : "Rename_database32");
            EXPECT_EQ(d->windowTitle().toStdString(), form.caption);
            EXPECT_EQ(drive::child<QLineEdit>(d, "101")->text(), "Old");
            drive::child<QComboBox>(d, "105");
            expectCaptions(d, {{"102", "Common"}, {"103", "Private"}, {"1", copy ? "&Copy" : "&Rename"},
                               {"2", "&Cancel"}});
            EXPECT_TRUE(drive::child<QRadioButton>(d, "103")->isChecked());
            drive::type(d, "101", "New");
            drive::child<QComboBox>(d, "105")->setEditText("Grp");
            drive::click(d, "1");
        });
        ASSERT_TRUE(windows.target(copy, form, [](const database::TargetForm &) { return true; }));
        EXPECT_EQ(form.name, "New");
        EXPECT_EQ(form.folder, "Grp");
        EXPECT_EQ(form.area, 2);
        drive::whenShown([](QWidget *d) { drive::click(d, "2"); });
        EXPECT_FALSE(windows.target(copy, form, [](const database::TargetForm &) { return true; }));
    }
}

// The accepting check runs twice: once with the start number still empty, which is refused, and
// once with "10".
TEST(RenumberDialog, CheckBoxEnablesTheFieldAndTheCheckDecides)
{
    QtCommandWindows windows;
    database::RenumberForm form;
    form.caption = "Renumber VEG";
    form.fields = {"Remarks", "Old number"};
    int checks = 0;
    drive::whenShown([&](QWidget *d) {
        EXPECT_EQ(d->objectName(), "Renumber_Releves");
        EXPECT_EQ(d->windowTitle(), "Renumber VEG");
        expectCaptions(d, {{"102", "Save old number in database field"}, {"1", "&Renumber"}, {"2", "&Cancel"},
                           {"998", "&Help"}});
        EXPECT_TRUE(drive::labels(d).contains("Starting with number"));
        auto *field = drive::child<QComboBox>(d, "103");
        // The form's saveOld was not set, so the field list starts disabled. Ticking box 102 has
        // to enable it at once, before a choice can be made in it.
        EXPECT_FALSE(field->isEnabled());
        drive::child<QCheckBox>(d, "102")->setChecked(true);
        EXPECT_TRUE(field->isEnabled());
        // Position 1 is "Old number"; the form returns the position, not the name.
        field->setCurrentIndex(1);
        drive::click(d, "1");
        EXPECT_TRUE(d->isVisible());
        drive::type(d, "101", "10");
        drive::click(d, "1");
    });
    // Stands in for the caller's validation: an empty start number is refused, so the first click
    // on "&Renumber" leaves the dialog open.
    ASSERT_TRUE(windows.renumber(form, [&](const database::RenumberForm &f) {
        ++checks;
        return !f.start.empty();
    }));
    EXPECT_EQ(checks, 2);
    EXPECT_EQ(form.start, "10");
    EXPECT_TRUE(form.saveOld);
    EXPECT_EQ(form.field, 1);
    drive::whenShown([](QWidget *d) { drive::click(d, "2"); });
    EXPECT_FALSE(windows.renumber(form, [](const database::RenumberForm &) { return true; }));
}

TEST(SearchDialog, FieldChoiceBlanksTheValue)
{
    QtCommandWindows windows;
    database::SearchForm form;
    form.labels = {"Releve number", "Author"};
    // Pictures and widths run parallel to the labels, one entry for each field. Index 1 is
    // therefore "Author", with room for 10 characters.
    form.pictures = {"@ 999999", "@ XXXXXXXXXX"};
    form.widths = {6, 10};
    form.fieldEnabled = true;
    form.value = "12";
    form.valuePicture = "@ 999999";
    drive::whenShown([&](QWidget *d) {
        EXPECT_EQ(d->objectName(), "Search_releve");
        EXPECT_EQ(d->windowTitle(), "Search...");
        expectCaptions(d, {{"1", "&Search"}, {"2", "&Cancel"}, {"998", "&Help"}});
        auto *value = drive::child<QLineEdit>(d, "102");
        EXPECT_EQ(value->text(), "12");
        // Moving from field 0 to field 1 must drop the "12", which belonged to the number field,
        // and take the length limit from widths[1], so 6 becomes 10.
        drive::child<QComboBox>(d, "101")->setCurrentIndex(1);
        EXPECT_EQ(value->text(), "");
        EXPECT_EQ(value->maxLength(), 10);
        drive::type(d, "102", "Smith");
        drive::click(d, "1");
    });
    ASSERT_TRUE(windows.search(form));
    EXPECT_EQ(form.field, 1);
    EXPECT_EQ(form.value, "Smith");
    drive::whenShown([](QWidget *d) { drive::click(d, "2"); });
    EXPECT_FALSE(windows.search(form));
}

// Selecting a row calls load, "&Save attributes" calls save with the row and the values on screen,
// and "&View all" calls viewAll. The callbacks record their calls so that number and order can be
// checked after the dialog has closed.
TEST(AttributesDialogs, ModifySavesTheRowAndViewListsRanges)
{
    QtCommandWindows windows;
    database::AttributesForm form;
    form.rows = {{"Alpha", "", "Private"}, {"Beta", "Grp", ""}};
    form.floras = {"Floraned", "Heukels"};
    form.dicts = {"Default dictionary"};
    form.maps = {"Nl", "Be"};
    std::vector<size_t> loaded;
    // The found range is derived from the row so that a mix-up of rows shows: row 1 gives 1 * 10 +
    // 1 = 11 and 1 * 10 + 9 = 19, the texts expected in labels 1010 and 1020.
    form.load = [&](size_t row) {
        loaded.push_back(row);
        database::AttributeValues v;
        v.flora = row == 1 ? "Heukels" : "Floraned";
        v.dict = "Default dictionary";
        v.map = "Be";
        v.found = {long(row) * 10 + 1, long(row) * 10 + 9};
        v.min = "1";
        v.max = "99";
        return v;
    };
    std::vector<std::pair<size_t, database::AttributeValues>> saved;
    form.save = [&](size_t row, const database::AttributeValues &v) {
        saved.emplace_back(row, v);
        return true;
    };
    int views = 0;
    form.viewAll = [&] { ++views; };
    drive::whenShown([&](QWidget *d) {
        EXPECT_EQ(d->objectName(), "Modify_Attributes");
        EXPECT_EQ(d->windowTitle(), "Modify database attributes");
        auto *rows = drive::child<QTableWidget>(d, "101");
        EXPECT_EQ(headings(rows), (std::vector<std::string>{"Database name:100", "Folder:80", "Area:80"}));
        EXPECT_EQ(rows->item(1, 1)->text(), "Grp");
        expectCaptions(d, {{"106", "&Save attributes"}, {"107", "&View all"}, {"1", "&Close"}, {"998", "&Help"}});
        EXPECT_FALSE(drive::child<QComboBox>(d, "109")->isEnabled()) << "one dictionary";
        // Makes "Beta" current, which triggers the second load. Its flora "Heukels" differs from
        // that of row 0, so the combo box proves that the controls were refilled.
        rows->setCurrentCell(1, 0);
        EXPECT_EQ(drive::child<QLabel>(d, "1010")->text(), "11");
        EXPECT_EQ(drive::child<QLabel>(d, "1020")->text(), "19");
        EXPECT_EQ(drive::child<QComboBox>(d, "102")->currentText(), "Heukels");
        // Replaces the "99" supplied by load. This is the one value the script edits; flora and
        // map must be saved as they were loaded.
        drive::type(d, "104", "500");
        drive::click(d, "106");
        drive::click(d, "107");
        drive::click(d, "1");
    });
    windows.modifyAttributes(form);
    // Row 0 is loaded on opening and row 1 on selection. Saving and viewing must not cause a
    // further load, or the list would be longer.
    EXPECT_EQ(loaded, (std::vector<size_t>{0, 1}));
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].first, 1u);
    EXPECT_EQ(saved[0].second.flora, "Heukels");
    EXPECT_EQ(saved[0].second.map, "Be");
    EXPECT_EQ(saved[0].second.max, "500");
    EXPECT_EQ(views, 1);

    drive::whenShown([&](QWidget *d) {
        EXPECT_EQ(d->objectName(), "View_Attributes");
        EXPECT_EQ(d->windowTitle(), "View database attributes");
        auto *table = drive::child<QTableWidget>(d, "101");
        EXPECT_EQ(headings(table),
                  (std::vector<std::string>{"Database name:90", "Folder:90", "Min.:40", "Max.:40"}));
        // Column 3 shows the maximum: the number 99 passed to viewAttributes below appears as
        // text.
        EXPECT_EQ(table->item(0, 3)->text(), "99");
        EXPECT_EQ(caption(d, "1"), "&OK");
        drive::click(d, "1");
    });
    windows.viewAttributes({{"Alpha", "", 1, 99}});
}

TEST(AdminDataDialog, ParametersAndValues)
{
    drive::whenShown([](QWidget *d) {
        EXPECT_EQ(d->objectName(), "ADMIN_DATA");
        EXPECT_EQ(d->windowTitle(), "Meta data");
        auto *table = drive::child<QTableWidget>(d, "101");
        EXPECT_EQ(headings(table), (std::vector<std::string>{"Parameter:150", "Value:250"}));
        EXPECT_EQ(table->rowCount(), 2);
        // Row 1, column 1 is the value of the second pair, so the pairs keep the order in which
        // they were passed.
        EXPECT_EQ(table->item(1, 1)->text(), "Veg");
        EXPECT_EQ(caption(d, "1"), "&Oke");
        drive::click(d, "1");
    });
    database::ui::installAdminDataWindow();
    database::ui::showAdminData({{"GUID", "{X}"}, {"Original database", "Veg"}});
    // Takes the installed window out again, so that tests run later in the same process do not
    // find it still set.
    database::setAdminDataWindow(nullptr);
}

} // namespace
