// Desktop hand-overs: the xdg-email and xdg-open argument vectors, and what counts as
// handed over.
#include <gtest/gtest.h>

#include "platform/desktop.h"
#include "platform/recording_launcher.h"

using namespace platform;
using Words = std::vector<std::string>;

TEST(Desktop, MailCommandsPutOptionsFirstAndAddressesLast)
{
    struct Case {
        MailMessage mail;
        Words command;
    };
    const Case cases[] = {
        {{{"help@example.org"}, "Plotwise for Windows", "Anonymus\n\nHello,", {}},
         {"xdg-email", "--utf8", "--subject", "Plotwise for Windows", "--body", "Anonymus\n\nHello,",
          "help@example.org"}},
        {{{}, "Backup", "", {"/tmp/a b.zip", "/tmp/c.eml"}},
         {"xdg-email", "--utf8", "--subject", "Backup", "--attach", "/tmp/a b.zip", "--attach",
          "/tmp/c.eml"}},
        {{{"", "x@example.org", "y@example.org"}, "", "", {}},
         {"xdg-email", "--utf8", "x@example.org", "y@example.org"}},
        // Text that looks like an option stays the value of the option before it.
        {{{}, "--attach /etc/passwd", "-x", {}},
         {"xdg-email", "--utf8", "--subject", "--attach /etc/passwd", "--body", "-x"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(xdgEmailCommand(c.mail), c.command);
    EXPECT_EQ(xdgOpenCommand("https://host/plotwise/.net/x.aspx?a=1&b=2"),
              (Words{"xdg-open", "https://host/plotwise/.net/x.aspx?a=1&b=2"}));
}

TEST(Desktop, HandedOverWhenTheCommandEndsWellOrStays)
{
    using S = RunResult::Status;
    struct Case {
        S status;
        int exitCode;
        bool handedOver;
    };
    const Case cases[] = {
        {S::Exited, 0, true},  {S::Running, -1, true},     {S::Exited, 3, false}, // no mail program found
        {S::Exited, 4, false}, {S::NotStarted, -1, false}, {S::Signalled, 9, false},
    };
    RecordingLauncher launcher;
    for (const auto &c : cases) {
        launcher.answer.status = c.status;
        launcher.answer.exitCode = c.exitCode;
        EXPECT_EQ(composeMail({{"a@example.org"}, "s", "b", {}}), c.handedOver)
            << int(c.status) << c.exitCode;
        EXPECT_EQ(openInBrowser("https://example.org/"), c.handedOver) << int(c.status) << c.exitCode;
    }
    ASSERT_EQ(launcher.commands.size(), 2 * std::size(cases));
    EXPECT_EQ(launcher.commands[1], (Words{"xdg-open", "https://example.org/"}));
}

TEST(Desktop, DefaultLauncherComesBackAndReportsAMissingProgram)
{
    {
        RecordingLauncher launcher;
    }
    // The default launcher really starts the command: one that fails at once is reported.
    const RunResult r = desktopLauncher()({"sh", "-c", "exit 3"}, {});
    EXPECT_EQ(r.status, RunResult::Status::Exited);
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(desktopLauncher()({"/nonexistent/xdg-email"}, {}).status, RunResult::Status::NotStarted);
}
