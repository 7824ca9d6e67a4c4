// The query builder's dialogs driven as a user drives them: criteria defined through the range
// and list dialogs and the condition text they leave, the list dialog's checks (empty value,
// the field's rule, files), saving and retrieving criteria, the status dialog's Cancel, and
// what "Build query" says afterwards.
#include "mainwin/test_query_env.h"

#include "core_ui/drive.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QThread>
#include <QTimer>

#include <deque>
#include <filesystem>
#include <fstream>

#include "core/dictionary.h"
#include "database/validators.h"
#include "mainwin/frame_action.h"
#include "mainwin/query_dialogs.h"
#include "platform/codepage.h"
#include "species/flora.h"

using namespace query_test;
using drive::child;
using drive::click;

namespace
{

// A value list as text: strings quoted, numbers bare.
std::string listText(const xbase::Array &lists)
{
    // Each element of `lists` is itself an array and gets its own braces. The comma follows every
    // value, the last one too, so two strings read {'a','ab',}, a list without values reads {} and
    // no lists at all read as an empty text.
    std::string out;
    for (const Value &list : lists) {
        out += "{";
        for (const Value &v : list.arr())
            out += (v.isString() ? "'" + v.str() + "'" : xbase::AllTrim(xbase::Str(v.num(), 10, 0))) + ",";
        out += "}";
    }
    return out;
}

// A control of the dialog itself, outside the tab pages (which reuse the same numbers).
template <class T = QWidget> T *outside(QWidget *dialog, const char *id)
{
    // Ids are object names and findChildren searches all levels, so one id can match several
    // controls. Each candidate's parents are walked up to the dialog; an ancestor named 114, the
    // tab widget, rules it out. Plain child() would not make that distinction for ids such as 117
    // and 119, which the species page uses as well.
    for (T *w : dialog->findChildren<T *>(id)) {
        bool inPages = false;
        for (QWidget *p = w->parentWidget(); p && p != dialog; p = p->parentWidget())
            inPages = inPages || p->objectName() == "114";
        if (!inPages) return w;
    }
    // A non-fatal failure: it is recorded, the test runs on and the caller gets null.
    ADD_FAILURE() << "no control " << id << " outside the pages";
    return nullptr;
}

QString labelText(QWidget *dialog, const char *id)
{
    auto *label = dialog ? child<QLabel>(dialog, id) : nullptr;
    return label ? label->text() : QString("<none>");
}

// An empty condition is an expected result in several tests, so a missing text control has to read
// differently from it.
QString pageText(QWidget *page)
{
    auto *text = child<QPlainTextEdit>(page, "104");
    return text ? text->toPlainText() : QString("<none>");
}

// Types values into the list dialog that opens next, each added, then closes it with `close`.
void fillList(std::vector<QString> values, bool exact = false, const char *close = "1")
{
    // This only arranges the work and returns, so it must be called before the click or call that
    // opens the dialog, which blocks until the dialog closes. The lambda copies its captures
    // because the arguments are gone by the time it runs. `close` is copied as a pointer only, so
    // pass a string literal.
    drive::whenShown([=](QWidget *d) {
        EXPECT_EQ(d->objectName(), "List_of_items");
        // Ticked before the first value is typed, so all values of one call are added under the
        // same setting.
        if (exact) child<QCheckBox>(d, "107")->setChecked(true);
        for (const QString &v : values) {
            drive::type(d, "101", v);
            click(d, "102");
        }
        click(d, close);
    });
}

void fillRange(const QString &lower, const QString &upper)
{
    // Same contract as fillList: arrange it first, then open the dialog. An empty limit is typed
    // like any other, which is how the case without an upper limit is made.
    drive::whenShown([=](QWidget *d) {
        EXPECT_EQ(d->objectName(), "Range_of_items");
        drive::type(d, "101", lower);
        drive::type(d, "102", upper);
        click(d, "1");
    });
}

// Runs the query dialog over `q` with `step` inside it; the step leaves the dialog open and
// Cancel closes it unless the step closed it.
void inQueryDialog(mainwin::QUERY &q, const std::function<void(QWidget *dialog)> &step)
{
    // Capturing by reference works because showQuery() returns only after the dialog has closed,
    // while `step` is still alive. Cancel does not take back what the dialog wrote into `q`, so
    // tests can compare its conditions and lists afterwards. What belongs to the widgets has to be
    // read inside `step`.
    drive::whenShown([&](QWidget *d) {
        EXPECT_EQ(d->objectName(), "Query032");
        EXPECT_EQ(d->windowTitle(), "Query builder");
        step(d);
        if (d->isVisible()) click(d, "2");
    });
    mainwin::showQuery(q);
}

class QueryDialogs : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The environment comes first, since the folder below is built from its root path. The
        // folder has to exist because tests write their own files there as well as saving criteria
        // through the dialog.
        env.standard();
        env.access().cOldSelDir = env.env.root.path() + "old_sels/";
        std::filesystem::create_directories(env.access().cOldSelDir);
        core::GLOBAL &g = env.g();
        // The tests look fields up in these two tables and also change them: one appends a species
        // field, another puts rules on header fields. Such changes are made before the dialog that
        // should show them is opened.
        g.aComHabFlds = g.aDict[1];
        g.aComAbuFlds = g.aDict[2];
        g.DefComFlds();
        database::registerFieldValidators();
        env.scripted().log.clear(); // what opening the database said
        previous = mainwin::setSpeciesPicker([this](const xbase::Array &, bool lMark) {
            marks.push_back(lMark);
            std::optional<xbase::Array> rows;
            if (!picks.empty()) {
                rows = picks.front();
                picks.pop_front();
            }
            return rows;
        });
    }
    void TearDown() override { mainwin::setSpeciesPicker(previous); }

    // A header field's place (from 1) in the common fields.
    int field(const std::string &name)
    {
        // Names are trimmed before they are compared. The result counts from 1, as DefineList() is
        // given it, so users of a plain index subtract 1. An unknown name records a failure and
        // goes on with the first field.
        const auto &rows = env.g().aComHabFlds;
        for (size_t i = 0; i < rows.size(); ++i)
            if (xbase::AllTrim(core::dictText(rows[i], core::kDicName)) == name) return int(i) + 1;
        ADD_FAILURE() << "no field " << name;
        return 1;
    }
    // Chooses the field on the header page and returns that page, ready for a click on its range
    // or list button. It relies on the combo box listing the fields in the order of aComHabFlds,
    // from 0, hence the minus 1.
    QWidget *header(QWidget *dialog, const std::string &name)
    {
        QWidget *page = child(dialog, "Query1");
        child<QComboBox>(page, "101")->setCurrentIndex(field(name) - 1);
        return page;
    }

    QueryEnv env;
    // Answers for the species picker, one taken from the front per call; a nullopt entry stands
    // for leaving it without a choice.
    std::deque<std::optional<xbase::Array>> picks;
    // The lMark argument of each picker call, in call order.
    std::vector<bool> marks;
    mainwin::SpeciesPicker previous;
};

// One criterion and what it leaves behind. With `list` false, `values` must hold exactly the lower
// and upper limit, since both are read by index. `condition` is expected in the QUERY and on the
// page alike, and `lists` is in the form listText() gives.
struct TextCase {
    std::string name;
    std::string field;
    bool list;
    std::vector<QString> values; // a range: lower and upper
    bool exact;
    std::string condition;
    std::string lists;
    // Compared only when filled in. Range cases leave it empty, as they have no block to look at.
    std::string blocks = {};
};

TEST_F(QueryDialogs, RangesAndListsLeaveTheirConditionText)
{
    const std::string oem = platform::AnsiToOem("\xe9t\xe9"); // "été" as the table holds it
    // Ranges include both limits; character limits are quoted with ' or, if the value contains
    // one, with ", and numbers stay bare. Lists come out sorted: 5, 1, 3 becomes 1, 3, 5, the
    // order the binary search over elements 1 to 3 depends on. CODE is four wide, so an exact "ab"
    // is padded to 'ab  ' while an ordinary one stays trimmed. A wide field gets asterisks around
    // the value and is matched without regard to case.
    const std::vector<TextCase> cases = {
        {"character range", "CODE", false, {"ab", "ac"}, false, "(hab->CODE>='ab'.and. hab->CODE<='ac')", ""},
        {"numeric range", "PLOTSIZE", false, {"2", "15"}, false, "(hab->PLOTSIZE>=2.and. hab->PLOTSIZE<=15)", ""},
        {"range limit with a quote", "CODE", false, {"a'b", "a'c"}, false,
         "(hab->CODE>=\"a'b\".and. hab->CODE<=\"a'c\")", ""},
        {"range without an upper limit adds nothing", "CODE", false, {"ab", ""}, false, "", ""},
        {"character list, trimmed", "CODE", true, {"ab", "a"}, false, "(Ascan(aHabCondition[1],aHabBlock[1])>0)",
         "{'a','ab',}", "{|a| hab->CODE=a}"},
        {"character list, exact match", "CODE", true, {"ab"}, true, "(Ascan(aHabCondition[1],aHabBlock[1])>0)",
         "{'ab  ',}"},
        {"numeric list, sorted", "PLOTSIZE", true, {"5", "1", "3"}, false,
         "(BinScan(aHabCondition[1], hab->PLOTSIZE, 1,3)>0)", "{1,3,5,}"},
        {"wide field list", "LOCALITY", true, {"oak"}, false, "(Ascan(aHabCondition[1],aHabBlock[1])>0)",
         "{'*oak*',}", "{|a| WildMatch(Upper(a), Upper(hab->LOCALITY)) }"},
        {"list values in the tables' code page", "CODE", true, {QString::fromUtf8("été")}, false,
         "(Ascan(aHabCondition[1],aHabBlock[1])>0)", "{'" + oem + "',}"},
    };
    for (const TextCase &c : cases) {
        // A new QUERY per case, so the condition starts empty and a list is always number 1 in
        // aHabCondition.
        mainwin::QUERY q;
        QString shown;
        inQueryDialog(q, [&](QWidget *d) {
            QWidget *page = header(d, c.field);
            if (c.list) {
                fillList(c.values, c.exact);
                click(page, "103");
            } else {
                fillRange(c.values[0], c.values[1]);
                click(page, "102");
            }
            // Read while the dialog is open, to be compared below with the string kept in the
            // QUERY.
            shown = pageText(page);
        });
        EXPECT_EQ(q.cHabCondition, c.condition) << c.name;
        EXPECT_EQ(shown.toStdString(), c.condition) << c.name;
        EXPECT_EQ(listText(q.aHabCondition), c.lists) << c.name;
        if (!c.blocks.empty()) {
            EXPECT_EQ(q.aHabBlock.at(0).str(), c.blocks) << c.name;
        }
    }
    // None of the cases may say anything to the user, not even the range without an upper limit,
    // which is dropped silently. Each logged message becomes a failure of its own.
    for (const auto &e : env.scripted().log)
        ADD_FAILURE() << e.kind << ": " << e.text;
}

// Joins a list to a range with "or", then presses undo three times, the second time with the
// species page in front. The four texts are the joined condition, the range, the range unchanged,
// and nothing.
TEST_F(QueryDialogs, CombineWordsAndUndo)
{
    mainwin::QUERY q;
    const std::string range = "(hab->CODE>='ab'.and. hab->CODE<='ac')";
    std::vector<std::string> texts;
    std::vector<bool> combineOn;
    inQueryDialog(q, [&](QWidget *d) {
        QWidget *page = header(d, "CODE");
        auto *orWord = child<QRadioButton>(page, "110");
        // The combining words make sense only with a condition to combine with. The button is
        // therefore off at first, on after the range, and off again once undo has emptied the
        // page.
        combineOn.push_back(orWord->isEnabled());
        fillRange("ab", "ac");
        click(page, "102");
        combineOn.push_back(orWord->isEnabled());
        // Chosen before the second criterion is defined, because the word joins that criterion to
        // the text already there. The joined text gets its own outer brackets, so a further
        // criterion would apply to the whole.
        orWord->click();
        fillList({"x"});
        click(page, "103");
        texts.push_back(pageText(page).toStdString());
        click(d, "112");
        texts.push_back(pageText(page).toStdString());
        // Undo belongs to the page shown: the species page has no history.
        child<QTabWidget>(d, "114")->setCurrentIndex(1);
        click(d, "112");
        texts.push_back(pageText(page).toStdString());
        child<QTabWidget>(d, "114")->setCurrentIndex(0);
        click(d, "112");
        texts.push_back(pageText(page).toStdString());
        combineOn.push_back(orWord->isEnabled());
    });
    EXPECT_EQ(texts, (std::vector<std::string>{"(" + range + ".or.(Ascan(aHabCondition[1],aHabBlock[1])>0))", range,
                                               range, ""}));
    EXPECT_EQ(combineOn, (std::vector<bool>{false, true, false}));
}

// A species field beyond the four basic ones: the page offers it alone, and its criteria go
// to the species-field condition with its own history.
TEST_F(QueryDialogs, SpeciesFieldCriteria)
{
    // A copy of an existing row under a new name keeps its character type, which is why the limits
    // 1 and 3 appear in quotes below. It is appended before the dialog opens.
    core::DictRow extra = env.g().aComAbuFlds.at(2); // COVER_CODE, C 2
    extra[core::kDicName] = Value::character("SOCIAB");
    extra[core::kDicDesc] = Value::character("Sociability");
    env.g().aComAbuFlds.push_back(extra);
    mainwin::QUERY q;
    QStringList items;
    std::vector<std::string> texts;
    inQueryDialog(q, [&](QWidget *d) {
        child<QTabWidget>(d, "114")->setCurrentIndex(1);
        QWidget *page = child(d, "Query2");
        auto *combo = child<QComboBox>(page, "101");
        // The combo box shows descriptions rather than field names, and Sociability is its only
        // entry, so no field has to be chosen before the range button is clicked.
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        fillRange("1", "3");
        click(page, "102");
        // This word yields ".and..not." in front of the list's condition.
        child<QRadioButton>(page, "111")->click();
        fillList({"x"});
        click(page, "103");
        texts.push_back(pageText(page).toStdString());
        click(d, "112");
        texts.push_back(pageText(page).toStdString());
        // The header page must stay empty throughout: neither the criteria nor the undo of the
        // species page reach it.
        texts.push_back(pageText(child(d, "Query1")).toStdString());
    });
    const std::string range = "(abu->SOCIAB>='1'.and. abu->SOCIAB<='3')";
    EXPECT_EQ(items, QStringList{"Sociability"});
    EXPECT_EQ(texts, (std::vector<std::string>{"(" + range + ".and..not.(Ascan(aAbuCondition[1],aAbuBlock[1])>0))",
                                               range, ""}));
    // Undo took the list's part out of the condition text, but the list itself is still held in
    // aAbuCondition. Do not take the number of lists as the number of criteria in force.
    EXPECT_EQ(listText(q.aAbuCondition), "{'x',}");
    EXPECT_TRUE(q.aHabCondition.empty());
}

TEST_F(QueryDialogs, ExecuteWithoutCriteriaAsksForThem)
{
    mainwin::QUERY q;
    drive::HelpPages help;
    bool stayed = false, speciesFieldsOff = false;
    inQueryDialog(q, [&](QWidget *d) {
        // 998 asks for help, noted by `help`, and 113 is the execute button. With no criteria it
        // raises the alert and leaves the dialog open, so inQueryDialog() then closes it with
        // Cancel and the query ends as aborted.
        click(d, "998");
        click(d, "113");
        stayed = d->isVisible();
        // The species table has only its basic fields: nothing to choose on that page.
        speciesFieldsOff = !child(child(d, "Query2"), "101")->isEnabled();
    });
    EXPECT_TRUE(stayed);
    EXPECT_TRUE(speciesFieldsOff);
    EXPECT_EQ(env.scripted().texts("alert"), std::vector<std::string>{"Define selection criteria first"});
    EXPECT_TRUE(q.lAborted);
    EXPECT_EQ(help.pages, std::vector<std::string>{core::ui::helpPage(65)});
}

TEST_F(QueryDialogs, EmbargoFilterOfferedWhereListsFlagIt)
{
    // The first three members after the name set the scene; `enabled` and `checked` are what the
    // embargo box must then show.
    struct EmbargoCase {
        std::string name;
        bool flagged; // the authors list has a logical last column
        bool right;   // the user may see embargoed relevés
        int level;
        bool enabled, checked;
    };
    // The box can be changed only if a list flags relevés and the user has the right or is at
    // level 0. A flagged list with neither, as at level 1 in the third row, gives a box that is
    // ticked and locked. Without a flagged list it is off and unticked.
    const std::vector<EmbargoCase> cases = {
        {"no list flags relevés", false, true, 0, false, false},
        {"authors flagged, manager", true, true, 0, true, false},
        {"authors flagged, user without the right", true, false, 1, false, true},
        {"authors flagged, manager without the right", true, false, 0, true, false},
    };
    auto &lists = env.g().aHelpLst;
    // Only ever grows the table, so that index 1, the authors list, exists.
    lists.resize(std::max<size_t>(lists.size(), 3));
    for (const EmbargoCase &c : cases) {
        // Built anew for each case, or the flag column of an earlier case would still be there.
        lists[1] = {{Value::character("JD"), Value::character("J. Doe")}};
        if (c.flagged) lists[1][0].push_back(Value::logical(true));
        env.access().lEmbargo = c.right;
        env.access().nLevel = c.level;
        mainwin::QUERY q;
        bool enabled = false, checked = false, selectionOn = true;
        inQueryDialog(q, [&](QWidget *d) {
            // The species page has its own control 119, the match number, so the search has to
            // leave out the tab pages.
            auto *box = outside<QCheckBox>(d, "119");
            enabled = box->isEnabled();
            checked = box->isChecked();
            // The selection is empty: only its three choices are off.
            selectionOn = outside(d, "116")->isEnabled();
        });
        EXPECT_EQ(enabled, c.enabled) << c.name;
        EXPECT_EQ(checked, c.checked) << c.name;
        EXPECT_FALSE(selectionOn) << c.name;
    }

    // Criteria saved without the filter do not lift it for a user without the right.
    env.access().lEmbargo = false;
    // The last case above left the authors list flagged, and this part needs that. Together with
    // level 1 and no right it makes the filter compulsory, whatever the retrieved file says.
    env.access().nLevel = 1;
    const std::string file = env.access().cOldSelDir + "open.sel";
    mainwin::QUERY saved;
    saved.lEmbargo = false;
    saved.Save(file);
    mainwin::QUERY q;
    bool checked = false;
    inQueryDialog(q, [&](QWidget *d) {
        // The scripted path answers the file question, so it is set before the click on the
        // retrieve button.
        env.scripted().paths = {file};
        click(d, "121");
        checked = outside<QCheckBox>(d, "119")->isChecked();
    });
    EXPECT_TRUE(checked);
    EXPECT_TRUE(q.lEmbargo);
}

// The list dialog's own checks, each row typing values into it.
struct ListCase {
    std::string name;
    std::string field;
    std::string rule; // the field's rule as the dictionary writes it ("" none)
    std::vector<QString> values;
    // Used up one per question, so there must be as many as `questions` says.
    std::deque<bool> answers; // to "Use empty argument as criterium ?"
    std::string items;
    std::vector<std::string> alerts;
    size_t questions = 0;
};

TEST_F(QueryDialogs, ListValuesAreCheckedBeforeTheyAreTaken)
{
    // A refused value is reported and left out, and the next one is still taken: 500 fails "cVar
    // <= 100", 50 passes. A rule may also change the value, as 7 becomes 0007. DefineList()
    // returns text even for a numeric field, hence '50' in quotes here, while the finished
    // condition holds bare numbers. An empty value that is accepted becomes four blanks, the width
    // of CODE.
    const std::vector<ListCase> cases = {
        {"empty value taken after Yes", "CODE", "", {""}, {true}, "{'    ',}", {}, 1},
        {"empty value left out after No", "CODE", "", {"", "ab"}, {false}, "{'ab',}", {}, 1},
        {"value the rule refuses", "PLOTSIZE", "CHECK_1(\"cVar <= 100\")", {"500", "50"}, {}, "{'50',}",
         {"Input NOT correct (PLOTSIZE label: 500)"}},
        {"rule that completes the value", "CODE", "CHECK_3()", {"7"}, {}, "{'0007',}", {}},
    };
    for (const ListCase &c : cases) {
        env.scripted().log.clear();
        env.scripted().answers = c.answers;
        const int n = field(c.field);
        // A reference into the shared field table, so the rule set here is the one DefineList()
        // finds. It is cleared again at the end of the round, because two cases use the same
        // field.
        core::DictRow &row = env.g().aComHabFlds[size_t(n - 1)];
        // The field number goes in front of the rule's own arguments before it is compiled, so
        // CHECK_3() is compiled with `n` as its argument. A blank text stands for no rule.
        row[core::kDicEval] = c.rule.empty() ? Value::character("")
                                             : Value::block(core::COMPILE(xbase::insertFirstArgument(c.rule, std::to_string(n))));
        mainwin::QUERY q;
        fillList(c.values);
        const auto list = q.DefineList(n, mainwin::QUERY::Header);
        // Fatal, because the next line dereferences the result.
        ASSERT_TRUE(list) << c.name;
        EXPECT_EQ(listText({Value::array(*list)}), c.items) << c.name;
        EXPECT_EQ(env.scripted().texts("alert"), c.alerts) << c.name;
        EXPECT_EQ(env.scripted().texts("yesno").size(), c.questions) << c.name;
        row[core::kDicEval] = Value::character("");
    }
}

TEST_F(QueryDialogs, ListDialogFollowsTheField)
{
    struct FieldCase {
        std::string field;
        bool popup, exact;
    };
    // The popup button depends on the field having a popup list, the exact match box on its being
    // a character field. The numeric PLOTSIZE therefore has neither.
    const std::vector<FieldCase> cases = {
        {"COVERSCALE", true, true}, // has popup list 1
        {"CODE", false, true},
        {"PLOTSIZE", false, false},
    };
    for (const FieldCase &c : cases) {
        bool popup = false, exact = false;
        QString title;
        // The dialog is inspected and then cancelled, so DefineList() returns no list; the
        // references are good because it returns only after that.
        drive::whenShown([&](QWidget *d) {
            popup = child(d, "105")->isEnabled();
            exact = child(d, "107")->isEnabled();
            title = d->windowTitle();
            click(d, "2");
        });
        mainwin::QUERY q;
        EXPECT_FALSE(q.DefineList(field(c.field), mainwin::QUERY::Header)) << c.field;
        EXPECT_EQ(popup, c.popup) << c.field;
        EXPECT_EQ(exact, c.exact) << c.field;
        EXPECT_EQ(title.toStdString(), "Create list for: " + c.field + " label") << c.field;
    }
}

TEST_F(QueryDialogs, ListLoadedFromFiles)
{
    const std::string folder = env.access().cOldSelDir;
    {
        // The stream is a temporary and is closed at the end of the statement, before the dialog
        // reads the file. The text covers a second column after a tab, an empty line and both
        // kinds of line end; only the first column is taken and the empty line is skipped.
        std::ofstream(folder + "codes.txt") << "ab\tfirst\r\n\r\nc\xe9z\n";
    }
    const std::string table = folder + "codes.dbf";
    xbase::DbfTable::create(table, {{"CODE", 'C', 4, 0}});
    {
        // The table stores its text in the OEM code page already, so this value must come back
        // unchanged, whereas the same word in the text file has to be converted. It is closed
        // before the dialog opens it.
        auto t = xbase::DbfTable::open(table, {false, false});
        t->appendBlank();
        t->put(0, Value::character(platform::AnsiToOem("c\xe9z")));
        t->close();
    }
    const std::string oem = platform::AnsiToOem("c\xe9z");
    struct FileCase {
        std::string file, items;
        std::vector<std::string> alerts = {};
    };
    // An unreadable file is reported and adds nothing. Confirming the dialog then still returns a
    // list, an empty one, which callers must tell apart from the missing list that Cancel gives.
    const std::vector<FileCase> cases = {
        {folder + "codes.txt", "{'ab','" + oem + "',}"},
        {table, "{'" + oem + "',}"},
        {folder + "missing.txt", "{}", {"Unable to read " + folder + "missing.txt"}},
    };
    for (const auto &[file, items, alerts] : cases) {
        env.scripted().log.clear();
        env.scripted().paths = {file};
        mainwin::QUERY q;
        drive::whenShown([](QWidget *d) {
            click(d, "106");
            click(d, "1");
        });
        const auto list = q.DefineList(field("CODE"), mainwin::QUERY::Header);
        ASSERT_TRUE(list) << file;
        EXPECT_EQ(listText({Value::array(*list)}), items) << file;
        EXPECT_EQ(env.scripted().texts("alert"), alerts) << file;
    }
    // Cancel returns nothing.
    mainwin::QUERY q;
    fillList({"ab"}, false, "2");
    EXPECT_FALSE(q.DefineList(field("CODE"), mainwin::QUERY::Header));
}

TEST_F(QueryDialogs, SpeciesCountsAndSavedCriteriaComeBack)
{
    // One entry in the current selection, as the choices that refer to it are off while it is
    // empty and this test clicks one of them.
    QueryEnv::fill({{10, "Alpha", ""}});
    const std::string file = env.access().cOldSelDir + "mine.sel";
    // The third argument makes the first species obligatory. Of three species one must then occur
    // and two need not, which gives "3  (1 obligatoir)" and "out of 2".
    const xbase::Array three = {speciesRow(100, 0, true), speciesRow(200, 0), speciesRow(300, 0)};
    const xbase::Array two = {speciesRow(400, 0), speciesRow(500, 1)};
    picks = {three, two};
    // Everything the dialog shows about the criteria, in one value, so that the state before
    // saving and after retrieving can be compared as a whole. A match of -1 means nothing was
    // read.
    struct Shown {
        std::string text, count, outOf, notCount;
        int match = -1;
        bool matchOn = false, restrict = false;
        bool operator==(const Shown &) const = default;
    };
    // Id 117 is a button on the species page but a radio button outside it, and 119 is likewise
    // used twice. Each is therefore looked up from the right starting point.
    auto shown = [](QWidget *d) {
        QWidget *species = child(d, "Query2");
        auto *match = child<QSpinBox>(species, "119");
        return Shown{pageText(child(d, "Query1")).toStdString(),
                     labelText(species, "11").toStdString(),
                     labelText(species, "12").toStdString(),
                     labelText(species, "13").toStdString(),
                     match->value(),
                     match->isEnabled(),
                     outside<QRadioButton>(d, "117")->isChecked()};
    };
    const std::string list = "(Ascan(aHabCondition[1],aHabBlock[1])>0)";
    const Shown expected{list, "3  (1 obligatoir)", "out of 2", "2", 1, true, true};

    mainwin::QUERY first;
    Shown before;
    inQueryDialog(first, [&](QWidget *d) {
        fillList({"ab"});
        click(header(d, "CODE"), "103");
        QWidget *species = child(d, "Query2");
        // The first button takes `three` and asks for rows that can be marked, the second takes
        // `two` and does not; `marks` confirms this order.
        click(species, "117");
        click(species, "118");
        outside<QRadioButton>(d, "117")->click();
        before = shown(d);
        env.scripted().paths = {file};
        click(d, "120");
    });
    EXPECT_EQ(before, expected);
    EXPECT_EQ(marks, (std::vector<bool>{true, false}));
    ASSERT_TRUE(std::filesystem::exists(file));

    // A fresh dialog shows the file's criteria; a file of another form changes nothing.
    const std::string other = env.access().cOldSelDir + "other.sel";
    std::ofstream(other) << "not a criteria file";
    mainwin::QUERY second;
    Shown restored, afterBad;
    inQueryDialog(second, [&](QWidget *d) {
        // Two retrievals follow, and the paths are used in this order: first the good file, then
        // the one that must be refused.
        env.scripted().paths = {file, other};
        click(d, "121");
        restored = shown(d);
        click(d, "121");
        afterBad = shown(d);
    });
    EXPECT_EQ(restored, expected);
    EXPECT_EQ(afterBad, expected);
    EXPECT_EQ(env.scripted().texts("alert"), std::vector<std::string>{"This is not a correct file"});
    EXPECT_EQ(second.nOldSel, 2);
    EXPECT_EQ(listText(second.aHabCondition), "{'ab',}");

    // A picker left without a species empties the list again.
    picks = {std::nullopt};
    // The species are put in directly, so the button starts from a filled list and its emptying
    // can be seen in both the QUERY and the labels.
    mainwin::QUERY third;
    third.aAndOr = three;
    Shown cleared;
    inQueryDialog(third, [&](QWidget *d) {
        click(child(d, "Query2"), "117");
        cleared = shown(d);
    });
    EXPECT_TRUE(third.aAndOr.empty());
    EXPECT_EQ(cleared.count + "|" + cleared.outOf, "0|0");
    EXPECT_FALSE(cleared.matchOn);

    // A retrieved match number above the species that need not occur is cut back to them.
    mainwin::QUERY wide;
    // Three species less one fixed leave two that need not occur, so the saved 5 has to come back
    // as 2, both in the spin box and in the QUERY.
    wide.aAndOr = three;
    wide.nFixed = 1;
    wide.nMatch = 5;
    wide.Save(file);
    mainwin::QUERY fourth;
    Shown cut;
    inQueryDialog(fourth, [&](QWidget *d) {
        env.scripted().paths = {file};
        click(d, "121");
        cut = shown(d);
    });
    EXPECT_EQ(cut.match, 2);
    EXPECT_EQ(fourth.nMatch, 2);
}

// Without a stand-in the species buttons open the species selection itself; cancelled, it
// leaves no species.
TEST_F(QueryDialogs, SpeciesButtonsOpenTheSpeciesSelection)
{
    mainwin::setSpeciesPicker({});
    species::FLORA flora;
    // The installed store is a local object, so the environment's own is put back before this test
    // ends.
    core::installFlora(&flora);
    mainwin::QUERY q;
    q.aAndNot = {speciesRow(400, 0)};
    env.scripted().answers = {false}; // "Save changings ?" of the list that held a row
    QStringList opened;
    inQueryDialog(q, [&](QWidget *d) {
        // whenShown() serves one dialog, so it is arranged again for each button. Only the second
        // button's list holds a row, which is why a single question with a single answer is
        // expected.
        for (const char *id : {"117", "118"}) {
            drive::whenShown([&](QWidget *s) {
                opened << s->objectName();
                click(s, "109");
            });
            click(child(d, "Query2"), id);
        }
    });
    core::installFlora(&env.flora);
    EXPECT_EQ(opened.join(",").toStdString(), "Species_Select,Species_Select");
    EXPECT_TRUE(q.aAndOr.empty());
    EXPECT_TRUE(q.aAndNot.empty());
    EXPECT_EQ(env.scripted().texts("yesno"), std::vector<std::string>{"Save changings ?"});
}

// What a button's work throws is reported and the dialog stays, rather than the exception
// running into the dialog's event loop.
TEST_F(QueryDialogs, AFailingButtonIsReported)
{
    mainwin::setSpeciesPicker([](const xbase::Array &, bool) -> std::optional<xbase::Array> {
        throw std::runtime_error("species list unreadable");
    });
    std::vector<std::string> reports;
    // Receives the path of the report that was written, so the test can open it. The lambda refers
    // to a local vector and is therefore removed once the dialog has closed.
    mainwin::setErrorLogViewer([&](const std::string &path) { reports.push_back(path); });
    mainwin::QUERY q;
    bool stayed = false;
    inQueryDialog(q, [&](QWidget *d) {
        click(child(d, "Query2"), "117");
        stayed = d->isVisible();
    });
    mainwin::setErrorLogViewer({});
    EXPECT_TRUE(stayed);
    ASSERT_EQ(reports.size(), 1u);
    // The user's message names the report file, while the text of the exception is looked for in
    // the file itself.
    EXPECT_EQ(env.scripted().texts("stop"), std::vector<std::string>{mainwin::errorReportMessage(reports[0])});
    std::ifstream log(reports[0]);
    const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("species list unreadable"), std::string::npos);
}

TEST_F(QueryDialogs, StatusClosesOnlyWhenTheRunHasEnded)
{
    struct StatusCase {
        std::string name;
        // Cancel and Escape are separate cases because Escape reaches the dialog through reject()
        // and not through a button; both must only ask the run to stop.
        std::function<void(QWidget *)> user; // what the user does once the dialog is up; null nothing
        bool embargo;
    };
    const std::vector<StatusCase> cases = {
        {"run to its end", nullptr, false},
        {"Cancel", [](QWidget *d) { click(d, "2"); }, true},
        {"Escape", [](QWidget *d) { static_cast<QDialog *>(d)->reject(); }, false},
    };
    for (const StatusCase &c : cases) {
        mainwin::QUERY q;
        q.lEmbargo = c.embargo;
        // Arranged before Status(), which returns only when the run has ended.
        if (c.user) drive::whenShown(c.user);
        bool flagSeen = false, openAfterCancel = false;
        QStringList texts;
        const bool cancelled = mainwin::Status(q, [&](mainwin::QuerySays &says, bool &lAbort) {
            says.database("ALPHA");
            says.total("8");
            says.selected("3");
            // Waits for the user's action to arrive. The bound, 100000 rounds of about 1 ms or
            // some 100 seconds, turns a lost Cancel into a failed check instead of a test that
            // hangs.
            if (c.user)
                for (int i = 0; i < 100000 && !says.cancelled(); ++i)
                    QThread::msleep(1);
            flagSeen = lAbort;
            // Looked at from inside the run, after the cancel was noticed: the dialog must still
            // be up, since the run goes on reporting to it until it returns. The labels are read
            // here for the same reason.
            QWidget *d = QApplication::activeModalWidget();
            openAfterCancel = d && d->objectName() == "Status_Select" && d->isVisible();
            for (const char *id : {"10", "11", "12", "15"})
                texts << labelText(d, id);
        });
        EXPECT_EQ(cancelled, bool(c.user)) << c.name;
        EXPECT_EQ(flagSeen, bool(c.user)) << c.name;
        EXPECT_TRUE(openAfterCancel) << c.name;
        EXPECT_EQ(texts.join("|").toStdString(),
                  std::string("ALPHA|8|3|") + (c.embargo ? "...Embargo filter active..." : ""))
            << c.name;
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << c.name;
    }
}

// "Build query" from start to end: the run, the message when nothing was found, the species
// criteria handed on, and the criteria kept in "autosave.sel".
TEST_F(QueryDialogs, BuildQuerySaysWhenNothingWasFound)
{
    // `selected` lists the relevé numbers expected in the selection. `message` is true only for a
    // run that finished without a match; a cancelled run or dialog must stay silent.
    struct RunCase {
        std::string name;
        QString code;      // the header list on CODE
        bool cancelRun;    // Cancel in the status dialog before the run gets going
        bool execute;      // else the query dialog is cancelled
        std::vector<long> selected;
        bool message;
    };
    const std::vector<RunCase> cases = {
        {"matches", "ab", false, true, {10, 11, 12, 14}, false},
        {"nothing matches", "zz", false, true, {}, true},
        {"run cancelled", "ab", true, true, {}, false},
        {"dialog cancelled", "ab", false, false, {}, false},
    };
    const std::string autosave = env.access().cOldSelDir + "autosave.sel";
    species::FLORA flora; // the store the exports read the species criteria from
    core::installFlora(&flora);
    for (const RunCase &c : cases) {
        env.scripted().log.clear();
        // Removed for each case, so that finding the file afterwards proves this round wrote it.
        std::filesystem::remove(autosave);
        // Entries of the previous case must not count for this one. The work area is looked up
        // first because it may not be open yet.
        if (xbase::WorkArea *sel = core::workspace().find(mainwin::kSelAlias)) sel->zap();
        picks = {xbase::Array{speciesRow(100, 0)}};
        // A value that the query has to replace: species 100 must be found afterwards even when
        // the dialog was cancelled, and a leftover 999 would show that nothing was handed on.
        flora.aSelectedSpecies = {speciesRow(999, 0)};
        drive::whenShown([&](QWidget *d) {
            fillList({c.code});
            click(header(d, "CODE"), "103");
            click(child(d, "Query2"), "117");
            if (!c.execute) return click(d, "2");
            // Queued before the click below, because that click opens the status dialog and does
            // not return until it is done. The timer fires once events are processed there, when
            // the status dialog is the active one.
            if (c.cancelRun)
                QTimer::singleShot(0, [] {
                    QWidget *status = QApplication::activeModalWidget();
                    ASSERT_TRUE(status && status->objectName() == "Status_Select");
                    click(status, "2");
                });
            click(d, "113");
        });
        mainwin::_QUERY();
        std::vector<long> numbers;
        for (const auto &[nr, db, folder] : QueryEnv::entries())
            numbers.push_back(nr);
        EXPECT_EQ(numbers, c.selected) << c.name;
        EXPECT_EQ(env.scripted().texts("info"),
                  c.message ? std::vector<std::string>{"No releves have been found that meet the condition"}
                            : std::vector<std::string>{})
            << c.name;
        // The criteria are saved as soon as the query is executed, so a run that is cancelled or
        // finds nothing still leaves the file; a cancelled query dialog does not.
        EXPECT_EQ(std::filesystem::exists(autosave), c.execute) << c.name;
        // The species criteria of this query, whether it ran or not.
        std::vector<double> species;
        for (const Value &row : flora.aSelectedSpecies)
            species.push_back(row.arr().at(0).num());
        EXPECT_EQ(species, std::vector<double>{100}) << c.name;
    }
    // Has to happen before the local store goes out of scope, or the installed pointer would
    // dangle.
    core::installFlora(&env.flora);
}

} // namespace
