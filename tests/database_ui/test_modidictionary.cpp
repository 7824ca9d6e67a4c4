// "Modify_Dictionary" offscreen: its list of the extended header fields, control ids and
// captions, the enabling of the popup-list controls, Clear, the Delete question, Help, and
// its closing paths; whatever is pressed, no file changes.
#include "core_ui/drive.h"

#include "core/prompt.h"
#include "database/dbfolder_env.h"
#include "database/jobs_modidictionary.h"
#include "database/ui/modidictionary.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>

namespace
{

using database::ui::QtModiDictionaryWindow;

// The program with a dictionary whose header has three extended fields, the editor's
// window installed.
class ModiDictionary : public ::testing::Test, public dbfolder_test::DbEnv
{
  protected:
    // The order matters: the rows go into the dictionary in memory, write puts them out, and load
    // then reads the result, so loaded tells whether the extended dictionary was taken. The window
    // is registered from the constructor body, when the member already exists.
    ModiDictionary()
    {
        auto &dic = dictionary.dic;
        // E37 and HABITAT give no decimals and E38 gives one, so the list has both the default and
        // a stated value to show.
        const std::vector<dict_test::DicRow> extended = {
            {2, "E37", 'C', 10}, {2, "E38", 'N', 5, 1}, {2, "HABITAT", 'C', 20}};
        // The rows go in together at index 38, which needs at least 38 rows before them. Their
        // order here is the order the list has to show, and later tests rely on it: row 1 is E38
        // and row 2 is HABITAT.
        dic.insert(dic.begin() + 2 + 36, extended.begin(), extended.end());
        dictionary.write(popup());
        loaded = load();
        database::setModiDictionaryWindow(&window);
    }
    // The registered pointer leads to a member of this fixture. The destructor body runs before
    // members are destroyed, so the pointer is withdrawn while the window still exists and no
    // later test can reach a dead one.
    ~ModiDictionary() override { database::setModiDictionaryWindow(nullptr); }

    // The content of every file of the scratch program (settings, data, dictionary, temporary).
    std::map<std::string, std::string> files() { return snapshot(env.root.path()); }

    QtModiDictionaryWindow window;
};

template <class T> T *control(QWidget *d, const char *id)
{
    return drive::child<T>(d, id);
}

TEST_F(ModiDictionary, ControlsCaptionsAndTheExtendedFields)
{
    ASSERT_TRUE(loaded);
    // The checks sit in a handler, so a dialog that did not open would skip them all without a
    // failure. The flag is tested after the call to rule that out.
    bool shown = false;
    drive::whenShown([&](QWidget *d) {
        shown = true;
        EXPECT_EQ(d->objectName(), "Modify_Dictionary");
        EXPECT_EQ(d->windowTitle(), "Modify database dictionary");
        QListWidget *list = control<QListWidget>(d, "170");
        QStringList lines;
        for (int i = 0; i < list->count(); ++i)
            lines << list->item(i)->text();
        // The name is padded to twelve characters, then come the type, the width right-aligned in
        // five places and the decimals in four. E38 with width 5 and one decimal gives N, four
        // blanks, 5, three blanks, 1.
        EXPECT_EQ(lines, (QStringList{"E37         C   10   0", "E38         N    5   1",
                                      "HABITAT     C   20   0"}));
        for (const auto &[id, caption] :
             std::vector<std::pair<const char *, const char *>>{{"117", "Clear"},
                                                                {"115", "Delete"},
                                                                {"114", "Add to dictionary"},
                                                                {"2", "Exit"},
                                                                {"998", "Help"},
                                                                {"111", "Replace blanks with zeros"},
                                                                {"118", "Connect with popup list"}})
            EXPECT_EQ(control<QAbstractButton>(d, id)->text().toStdString(), caption) << id;
        const QStringList labels = drive::labels(d);
        for (const char *label : {"Long field description", "Short field description", "File name",
                                  "File description", "Sort list"})
            EXPECT_TRUE(labels.contains(label)) << label;
        QComboBox *type = control<QComboBox>(d, "120");
        EXPECT_EQ(type->count(), 2);
        EXPECT_EQ(type->itemText(0), "C");
        EXPECT_EQ(type->itemText(1), "N");
        // A spin box clamps to its bounds, so these limits keep the width within 1 to 99 and the
        // decimals within 0 to 9 without a separate message.
        EXPECT_EQ(control<QSpinBox>(d, "130")->minimum(), 1);
        EXPECT_EQ(control<QSpinBox>(d, "130")->maximum(), 99);
        EXPECT_EQ(control<QSpinBox>(d, "140")->minimum(), 0);
        EXPECT_EQ(control<QSpinBox>(d, "140")->maximum(), 9);
        QComboBox *sort = control<QComboBox>(d, "123");
        EXPECT_EQ(sort->count(), 3);
        EXPECT_EQ(sort->itemText(1), "Sort on code");
        EXPECT_EQ(sort->itemText(2), "Sort on description");
        // The popup-list files of the dictionary are offered.
        EXPECT_NE(control<QComboBox>(d, "121")->findText("authors"), -1);
        // Names and file descriptions are typed in capitals, at their widths.
        QLineEdit *name = control<QLineEdit>(d, "110");
        // Typed in small letters so that the check can see the conversion; the eight characters
        // also fit the limit of ten tested next.
        drive::type(d, "110", "habitat2");
        EXPECT_EQ(name->text(), "HABITAT2");
        EXPECT_EQ(name->maxLength(), 10);
        EXPECT_EQ(control<QLineEdit>(d, "112")->maxLength(), 30);
        EXPECT_EQ(control<QLineEdit>(d, "113")->maxLength(), 14);
        EXPECT_EQ(control<QLineEdit>(d, "122")->maxLength(), 15);
        drive::click(d, "2");
    });
    database::MODIDICTIONARY();
    EXPECT_TRUE(shown);
}

TEST_F(ModiDictionary, PopupControlsFollowTheirCheckBoxesAndClearResetsEverything)
{
    drive::whenShown([&](QWidget *d) {
        auto *zeros = control<QCheckBox>(d, "111");
        auto *popup = control<QCheckBox>(d, "118");
        // Gives one digit for each control in the order 118, 121, 122, 123, so a single comparison
        // covers the whole group: "1000" means that the connect box can be used but the three list
        // controls cannot.
        auto enabled = [&] {
            std::string out;
            for (const char *id : {"118", "121", "122", "123"})
                out += control<QWidget>(d, id)->isEnabled() ? "1" : "0";
            return out;
        };
        EXPECT_EQ(enabled(), "0000");
        zeros->setChecked(true);
        EXPECT_EQ(enabled(), "1000");
        popup->setChecked(true);
        EXPECT_EQ(enabled(), "1111");
        // This disables the connect box but leaves its tick in place. That is why ticking 111
        // again leads straight from "0000" to "1111" without touching 118: the list controls need
        // both ticks.
        zeros->setChecked(false);
        EXPECT_EQ(enabled(), "0000");
        zeros->setChecked(true);
        EXPECT_EQ(enabled(), "1111");

        // Each control gets a value other than the one expected after Clear, so a control that
        // Clear forgot would show up in the checks below.
        drive::type(d, "110", "NEWFIELD");
        control<QComboBox>(d, "120")->setCurrentIndex(1);
        control<QSpinBox>(d, "130")->setValue(7);
        control<QSpinBox>(d, "140")->setValue(2);
        drive::type(d, "112", "A long description");
        drive::type(d, "113", "Short");
        // setEditText has an effect only on an editable combo box, so this step also needs 121 to
        // accept typed text besides its offered entries.
        control<QComboBox>(d, "121")->setEditText("authors");
        drive::type(d, "122", "AUTHORS");
        control<QComboBox>(d, "123")->setCurrentIndex(2);
        drive::click(d, "117");
        EXPECT_EQ(control<QLineEdit>(d, "110")->text(), "");
        EXPECT_EQ(control<QComboBox>(d, "120")->currentText(), "C");
        // The width goes back to 10, not to the lower bound of 1, so Clear sets a default of its
        // own and does not just empty the control.
        EXPECT_EQ(control<QSpinBox>(d, "130")->value(), 10);
        EXPECT_EQ(control<QSpinBox>(d, "140")->value(), 0);
        EXPECT_FALSE(zeros->isChecked());
        EXPECT_FALSE(popup->isChecked());
        EXPECT_EQ(control<QLineEdit>(d, "112")->text(), "");
        EXPECT_EQ(control<QLineEdit>(d, "113")->text(), "");
        EXPECT_EQ(control<QComboBox>(d, "121")->currentText(), "");
        EXPECT_EQ(control<QLineEdit>(d, "122")->text(), "");
        EXPECT_EQ(control<QComboBox>(d, "123")->currentText(), "Do not sort");
        EXPECT_EQ(enabled(), "0000");
        // Escape closes it as Exit does.
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // sendEvent delivers the key before it returns, so the event can live on the stack and the
        // dialog has dealt with it when the handler ends.
        QApplication::sendEvent(d, &escape);
    });
    database::MODIDICTIONARY();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(ModiDictionary, NothingIsSavedWhateverIsPressed)
{
    ASSERT_TRUE(loaded);
    drive::HelpPages help;
    // Taken after the fixture has written and loaded its dictionary, so a difference found later
    // comes from the dialog and not from the setup.
    const auto before = files();
    // The answers are used up in order: yes goes to the question about E38 and no to the one about
    // HABITAT, so both outcomes of the Delete question are covered.
    scripted().answers = {true, false};
    drive::whenShown([&](QWidget *d) {
        drive::type(d, "110", "NEWFIELD");
        control<QCheckBox>(d, "111")->setChecked(true);
        control<QCheckBox>(d, "118")->setChecked(true);
        drive::type(d, "122", "NEWLIST");
        drive::click(d, "114");
        control<QListWidget>(d, "170")->setCurrentRow(1);
        drive::click(d, "115");
        // E38 was just answered with yes, yet HABITAT is still found at row 2. Had the line gone
        // from the list, only rows 0 and 1 would remain and the second question could not name
        // HABITAT.
        control<QListWidget>(d, "170")->setCurrentRow(2);
        drive::click(d, "115");
        drive::click(d, "998");
        drive::click(d, "117");
        drive::click(d, "2");
    });
    database::MODIDICTIONARY();
    EXPECT_EQ(scripted().texts("yesno"),
              (std::vector<std::string>{"Remove E38 (E38 label) from the dictionary ?",
                                        "Remove HABITAT (HABITAT label) from the dictionary ?"}));
    // An empty queue shows that both answers were really asked for; the texts above show which
    // question took which.
    EXPECT_TRUE(scripted().answers.empty());
    EXPECT_EQ(help.pages, std::vector<std::string>{core::ui::helpPage(98)});
    const auto after = files();
    // With equal counts, finding each earlier path again below also proves that no new file
    // appeared, since the paths are unique map keys.
    ASSERT_EQ(after.size(), before.size());
    for (const auto &[path, content] : before) {
        ASSERT_TRUE(after.count(path)) << path;
        // Comparing hashes keeps a failure message down to two numbers and the path instead of
        // printing whole files.
        EXPECT_EQ(std::hash<std::string>{}(after.at(path)), std::hash<std::string>{}(content)) << path;
    }
    // The loaded dictionary itself is as it was.
    EXPECT_EQ(database::modiDictionaryForm().lines.size(), 3u);
}

} // namespace
