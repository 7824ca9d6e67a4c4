// The connecting box: its looks, and the job it runs on the timer's first tick, whose
// messages and exit code come out of it before it closes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QTimer>

#include <cstdlib>

#include "pdalink/field_device.h"
#include "pdalink/ui/form_main.h"

namespace
{

// Does nothing unless PLOTDESK_SCREENSHOT_DIR is set. Pending events are processed first, so that
// the window has been laid out and painted before it is grabbed.
void snapshot(QWidget *window, const char *name)
{
    const char *folder = std::getenv("PLOTDESK_SCREENSHOT_DIR");
    if (!folder) return;
    QApplication::processEvents();
    window->grab().save(QString::fromLocal8Bit(folder) + "/" + name + ".png");
}

} // namespace

TEST(FormMain, ShowsTheBoxThenRunsTheJobAndCloses)
{
    // No pwexportce.xml is put into the hand-over folder, so the export has nothing to copy. That
    // gives the test a known failure: one message and CopyFailed.
    FieldDevice d;
    d.settings("My Documents/PlotwiseCE.xml", "\\My Documents\\PlotwiseCE\\Export\\", "\\Import\\");
    pdalink::formMain form("export", platform::DeviceFolder(d.dev.path()), d.temp.path());
    std::vector<std::string> messages;
    form.showMessage = [&](const std::string &m) { messages.push_back(m); };

    auto *label = form.findChild<QLabel *>("Label1");
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), "Connecting to PDA...");
    EXPECT_TRUE(label->font().bold());
    EXPECT_TRUE(form.windowFlags() & Qt::FramelessWindowHint);
    auto *timer = form.findChild<QTimer *>("TimerRun");
    ASSERT_TRUE(timer);
    EXPECT_TRUE(timer->isSingleShot());
    EXPECT_EQ(timer->interval(), 1000);
    EXPECT_TRUE(timer->isActive());

    form.show();
    snapshot(&form, "formMain");
    QEventLoop loop;
    // Stays -1 unless the signal arrives, which tells a job that never reported from one that
    // ended with a code.
    int finished = -1;
    QObject::connect(&form, &pdalink::formMain::finished, [&](int code) {
        finished = code;
        loop.quit();
    });
    // Ends the loop after ten seconds if the box never finishes; the check of the exit code then
    // fails instead of the test hanging.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(finished, pdalink::CopyFailed);
    EXPECT_EQ(messages, std::vector<std::string>{"Unable to copy 'pwexportce.xml'"});
    EXPECT_FALSE(form.isVisible());
}
