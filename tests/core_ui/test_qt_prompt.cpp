// The prompt port on Qt widgets: boxes, questions, the meter's Cancel, the wait box and the
// pickers, with ANSI texts decoded for display.
#include "core/prompt.h"
#include "core/ui/qt_prompt.h"
#include "drive.h"

#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>

using namespace core::ui;
using drive::whenShown;

namespace
{

// Installs a QtPrompt for one test.
struct QtPromptFixture : ::testing::Test {
    // The prompt is installed by address. The destructor body uninstalls it before this member is
    // destroyed, so no pointer to a dead prompt stays behind.
    QtPrompt qt;
    QtPromptFixture() { core::setPrompt(&qt); }
    ~QtPromptFixture() override { core::setPrompt(nullptr); }
};

using QtPromptTest = QtPromptFixture;

// Call this before the prompt call it answers, since that call blocks until its box is closed. The
// check runs on the open box, before the click.
void answer(QMessageBox::StandardButton button, std::function<void(QMessageBox *)> check = {})
{
    // Captured by copy, because the callback runs after answer has returned and its parameters are
    // gone.
    whenShown([=](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        ASSERT_NE(box, nullptr);
        if (check) check(box);
        ASSERT_NE(box->button(button), nullptr);
        box->button(button)->click();
    });
}

} // namespace

TEST_F(QtPromptTest, MessageBoxesWithTheirDefaultTitles)
{
    struct Case {
        core::MessageStyle style;
        const char *title;
        const char *shownTitle;
        QMessageBox::Icon icon;
    };
    // An empty title falls back on the one of the style; a given title wins, while the icon still
    // follows the style.
    const Case cases[] = {
        {core::MessageStyle::Alert, "", "Alert", QMessageBox::Warning},
        {core::MessageStyle::Stop, "", "Stop", QMessageBox::Critical},
        {core::MessageStyle::Info, "", "Information", QMessageBox::Information},
        {core::MessageStyle::Alert, "Network error", "Network error", QMessageBox::Warning},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shownTitle);
        answer(QMessageBox::Ok, [&](QMessageBox *box) {
            EXPECT_EQ(box->text(), QString::fromUtf8("Caf\u00e9 \u20ac")); // ANSI decoded
            EXPECT_EQ(box->windowTitle(), c.shownTitle);
            EXPECT_EQ(box->icon(), c.icon);
        });
        // The bytes are ANSI: 0xE9 must arrive as U+00E9 and 0x80 as U+20AC, the euro sign. Taken
        // as Latin-1 the second would be a control character.
        core::prompt().message(c.style, "Caf\xe9 \x80", c.title);
    }
}

TEST_F(QtPromptTest, QuestionsAnswerAndPresetTheirDefaults)
{
    enum Kind { YesNo, NoYes, Retry };
    struct Case {
        Kind kind;
        QMessageBox::StandardButton click, preset;
        bool expected;
    };
    // Yes gives true and No gives false for both yesNo and noYes; the two differ in the preset
    // button alone, so the preset is checked as well as the result.
    const Case cases[] = {
        {YesNo, QMessageBox::Yes, QMessageBox::Yes, true},
        {YesNo, QMessageBox::No, QMessageBox::Yes, false},
        {NoYes, QMessageBox::Yes, QMessageBox::No, true},
        {NoYes, QMessageBox::No, QMessageBox::No, false},
        {Retry, QMessageBox::Retry, QMessageBox::Retry, true},
        {Retry, QMessageBox::Cancel, QMessageBox::Retry, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.click);
        answer(c.click, [&](QMessageBox *box) {
            EXPECT_EQ(box->text(), "Can not lock record. Retry ?");
            // Both sides are pointers to buttons of this box, so this asks for the very button,
            // not one with a like caption.
            EXPECT_EQ(box->defaultButton(), box->button(c.preset));
        });
        const std::string text = "Can not lock record. Retry ?";
        bool result = c.kind == YesNo   ? core::prompt().yesNo(text)
                      : c.kind == NoYes ? core::prompt().noYes(text)
                                        : core::prompt().retry(text, "Network error");
        EXPECT_EQ(result, c.expected);
    }
}

TEST_F(QtPromptTest, MeterCancelStopsTheAction)
{
    long long steps = 0;
    bool done = core::MYMSGMETER([&](core::Progress &p) {
        p.setTotal(1'000'000);
        p.setText("Scanning databases...");
        // The action runs while the meter is open, so the meter is the active modal widget here.
        auto *meter = qobject_cast<QProgressDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(meter, nullptr);
        EXPECT_EQ(meter->windowModality(), Qt::WindowModal);
        EXPECT_EQ(meter->windowTitle(), "Processing...");
        EXPECT_EQ(meter->labelText(), "Scanning databases...");
        // The Cancel the user presses while the action runs.
        whenShown([](QWidget *w) {
            // The loop below does not go back to the event loop itself, so the press can take
            // effect only if the calls on p let events through.
            QPushButton *cancel = w->findChild<QPushButton *>();
            ASSERT_NE(cancel, nullptr);
            EXPECT_EQ(cancel->text(), "&Cancel");
            cancel->click();
        });
        // The upper bound ends the loop when no cancel is ever seen; steps then reaches 1,000,000
        // and the last check fails instead of the test hanging.
        while (!p.cancelled() && steps < 1'000'000)
            p.set(++steps);
    });
    // The result is true even though the user cancelled, so a caller has to look at cancelled() to
    // learn of it.
    EXPECT_TRUE(done);
    EXPECT_LT(steps, 1'000'000);
}

TEST_F(QtPromptTest, MeterCountsTotalsBeyondAnInt)
{
    // Filled inside the action, while the bar exists, and compared after it has run.
    int maximum = 0, value = 0;
    core::MYMSGMETER([&](core::Progress &p) {
        // Ten thousand million is beyond the 2,147,483,647 an int can hold, and a QProgressBar
        // counts in int, so total and position have to be scaled down together.
        p.setTotal(10'000'000'000LL);
        p.set(5'000'000'000LL);
        QWidget *dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        auto *meter = dialog->findChild<QProgressBar *>();
        ASSERT_NE(meter, nullptr);
        maximum = meter->maximum();
        value = meter->value();
        EXPECT_FALSE(p.cancelled());
    });
    // A maximum of 0 would turn the bar into a busy indicator and leave no ratio to check.
    EXPECT_GT(maximum, 0);
    // The scale itself is left open; only the ratio counts: 5,000,000,000 of 10,000,000,000 is
    // 0.5, with a little room for rounding.
    EXPECT_NEAR(double(value) / maximum, 0.5, 0.001);
}

TEST_F(QtPromptTest, WaitBoxShowsWhileTheActionRuns)
{
    struct Case {
        const char *text, *title, *shown;
    };
    // The text falls back on "Please, wait..." when empty. An empty title stays empty and takes
    // the caption away.
    const Case cases[] = {
        {"", "", "Please, wait..."},
        {"Exporting to Riparia file...", "", "Exporting to Riparia file..."},
        {"Connecting to FTP-server...", "FTP", "Connecting to FTP-server..."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shown);
        // Shows that the action was really called; without it the checks inside could be skipped
        // unnoticed.
        bool ran = false;
        core::MSGRUN(c.text, c.title, [&] {
            ran = true;
            QWidget *box = QApplication::activeModalWidget();
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->objectName(), "wait");
            EXPECT_TRUE(box->isVisible());
            EXPECT_EQ(box->findChild<QLabel *>()->text(), c.shown);
            EXPECT_EQ(box->windowTitle(), c.title);
            // The term !*c.title is true for an empty title, so the frame must be missing exactly
            // then.
            EXPECT_EQ(bool(box->windowFlags() & Qt::FramelessWindowHint), !*c.title); // no caption
        });
        EXPECT_TRUE(ran);
        // Another modal widget may be active once the run is over, but it must not be the wait
        // box.
        QWidget *left = QApplication::activeModalWidget();
        EXPECT_TRUE(left == nullptr || left->objectName() != "wait");
    }
}

TEST_F(QtPromptTest, WaitBoxClosesWhenTheActionThrows)
{
    // The exception has to reach the caller, and the box has to be closed on the way out, or it
    // would go on blocking the other windows.
    EXPECT_THROW(core::MSGRUN("x", "", [] { throw std::runtime_error("boom"); }), std::runtime_error);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(QtFileFilter, WindowsFormBecomesQtForm)
{
    struct Case {
        const char *given, *expected;
    };
    // The Windows form is description and pattern in turn, split by bars; Qt wants one entry per
    // pair, joined by two semicolons, with the patterns in brackets and blanks between them. A
    // description that already ends in its pattern does not get it twice, and *.* becomes * so
    // that names without a dot match too. A text without bars passes unchanged.
    const Case cases[] = {
        {"Database (*.dbf)|*.dbf", "Database (*.dbf)"},
        {"Text files (*.txt)|*.txt|All files (*.*)|*.*", "Text files (*.txt);;All files (*)"},
        {"Spreadsheets|*.xls;*.xlsx", "Spreadsheets (*.xls *.xlsx)"},
        {"Images (*.png *.jpg)", "Images (*.png *.jpg)"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(qtFileFilter(c.given), c.expected) << c.given;
}

// Types the name into the picker's own edit and accepts: selecting a file by name races
// with the dialog's background listing of its folder, and an accept that finds no name
// then only changes folder and leaves the dialog open.
void typeName(QFileDialog *dialog, const QString &path)
{
    // The name belongs to the edit inside Qt's own file dialog, so this needs that dialog and not
    // the native one of the platform.
    auto *edit = dialog->findChild<QLineEdit *>("fileNameEdit");
    ASSERT_NE(edit, nullptr);
    edit->setText(path);
    // Called by name because accept is protected in QFileDialog.
    QMetaObject::invokeMethod(dialog, "accept");
}

TEST_F(QtPromptTest, PickersReturnPathsOrEmpty)
{
    QTemporaryDir dir;
    QString file = dir.filePath("releves.dbf");
    // The open picker needs a file that exists. The temporary QFile closes it again at the end of
    // the statement, leaving it empty.
    QFile(file).open(QIODevice::WriteOnly);
    whenShown([&](QWidget *w) {
        auto *dialog = qobject_cast<QFileDialog *>(w);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), "Open a table");
        typeName(dialog, file);
    });
    EXPECT_EQ(core::prompt().openFile("Open a table", "Database (*.dbf)|*.dbf", dir.path().toStdString()),
              file.toStdString());

    // A rejected picker gives an empty path.
    whenShown([](QWidget *w) { qobject_cast<QDialog *>(w)->reject(); });
    EXPECT_EQ(core::prompt().saveFile("Save", "", dir.path().toStdString()), "");

    // The save picker reports the pair of the filter left selected.
    whenShown([&](QWidget *w) {
        auto *dialog = qobject_cast<QFileDialog *>(w);
        ASSERT_NE(dialog, nullptr);
        // Selected by its Qt form, which is the converted text of the second pair.
        dialog->selectNameFilter("Text files (*.txt)");
        typeName(dialog, dir.filePath("list"));
    });
    // Starts at a value no pair has, so the later check proves that the call wrote it.
    int chosen = -1;
    EXPECT_EQ(core::prompt().saveFileFilter("Save", "Database (*.dbf)|*.dbf|Text files (*.txt)|*.txt",
                                            dir.path().toStdString(), chosen),
              dir.filePath("list").toStdString());
    // Pairs count from 0, so the second one is 1. The path came back as "list", with no extension
    // added from the filter.
    EXPECT_EQ(chosen, 1);

    // Choosing an existing file asks nothing: the caller asks once, on the final name.
    bool asked = false;
    // A question box would wait inside the picker and block the test. The timer looks for one
    // every 5 ms, notes it and answers Yes, so that a question shows as a failed check and not as
    // a hang.
    QTimer guard;
    guard.setInterval(5);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            asked = true;
            if (QAbstractButton *yes = box->button(QMessageBox::Yes)) yes->click();
        }
    });
    guard.start();
    whenShown([&](QWidget *w) {
        auto *dialog = qobject_cast<QFileDialog *>(w);
        ASSERT_NE(dialog, nullptr);
        typeName(dialog, file);
    });
    // This file was created at the start of the test, so the picker has something to ask about.
    EXPECT_EQ(core::prompt().saveFileFilter("Save", "Database (*.dbf)|*.dbf", dir.path().toStdString(), chosen),
              file.toStdString());
    guard.stop();
    EXPECT_FALSE(asked);

    whenShown([&](QWidget *w) {
        auto *dialog = qobject_cast<QFileDialog *>(w);
        ASSERT_NE(dialog, nullptr);
        // Accepting with no name typed takes the folder shown; selecting the folder by
        // name would race with the dialog's background listing of its parent.
        dialog->setDirectory(dir.path());
        QMetaObject::invokeMethod(dialog, "accept");
    });
    // The folder comes back with a slash at its end, ready to have a file name appended.
    EXPECT_EQ(core::prompt().folder("Folder", dir.path().toStdString()), dir.path().toStdString() + "/");
}

TEST(SharedRunners, GoThroughThePromptWithTheirUsualTexts)
{
    // The scripted prompt stands in for the widgets and logs each call, so the texts can be read
    // without a dialog.
    core::ScopedPrompt p;
    int runs = 0;
    core::MSGRUN([&] { ++runs; });
    EXPECT_TRUE(core::MYMSGMETER([&](core::Progress &) { ++runs; }));
    EXPECT_EQ(runs, 2);
    // An ASSERT, because the entries are indexed right below.
    ASSERT_EQ(p.scripted.log.size(), 2u);
    EXPECT_EQ(p.scripted.log[0].kind, "wait");
    EXPECT_EQ(p.scripted.log[0].text, "Please, wait...");
    EXPECT_EQ(p.scripted.log[1].kind, "meter");
    EXPECT_EQ(p.scripted.log[1].title, "Processing...");
    EXPECT_EQ(p.scripted.log[1].text, "Please, wait");
    // The meter's title comes from the tables (OEM 850) and is shown in ANSI.
    core::MYMSGMETER([](core::Progress &) {}, "Relev\x82s");
    // In code page 850 e-acute is 0x82, in ANSI it is 0xE9.
    EXPECT_EQ(p.scripted.log.back().title, "Relev\xe9s");
    // So is its message.
    core::MYMSGMETER([](core::Progress &) {}, "Relev\x82s", "Caf\x82...");
    EXPECT_EQ(p.scripted.log.back().text, "Caf\xe9...");
}

// The file dialogs keep their settings (QtProject.conf) in XDG_CONFIG_HOME: under ctest
// that and HOME are the build folder's test home, never the user's.
TEST(TestHome, HomeAndConfigFolderAreTheTestHome)
{
    const char *home = std::getenv("HOME");
    const char *config = std::getenv("XDG_CONFIG_HOME");
    ASSERT_NE(home, nullptr);
    ASSERT_NE(config, nullptr);
    // PLOTDESK_TEST_HOME is a string literal set by the build, joined to the rest at compile time.
    EXPECT_EQ(std::string(home), PLOTDESK_TEST_HOME "/home");
    EXPECT_EQ(std::string(config), PLOTDESK_TEST_HOME "/config");
    EXPECT_TRUE(QDir(config).exists());
}
