// The real start-up on a real display (scripts/screenshot.sh runs it under a virtual X server):
// the screen saved as a PNG for the developers to look at, and the frame covering the screen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QScreen>

#include <cstdlib>

#include "mainwin/frame.h"
#include "test_startup_env.h"

TEST(Screenshot, DISABLED_FrameCoversTheScreen)
{
    const char *out = std::getenv("PLOTDESK_SCREENSHOT");
    ASSERT_NE(out, nullptr) << "PLOTDESK_SCREENSHOT names the PNG to write";
    ProgramEnv env;
    startup_test::Responder responder;
    mainwin::Program program;
    program.showLogo = false;
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.init());
    mainwin::MainFrame *frame = program.frame();
    // Let the windows map and paint.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 1500)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    QScreen *screen = frame->screen();
    ASSERT_NE(screen, nullptr);
    const QPixmap shot = screen->grabWindow(0);
    ASSERT_TRUE(shot.save(QString::fromLocal8Bit(out), "PNG"));
    EXPECT_TRUE(frame->frameGeometry().contains(screen->availableGeometry()))
        << "frame " << frame->frameGeometry().width() << "x" << frame->frameGeometry().height() << " screen "
        << screen->availableGeometry().width() << "x" << screen->availableGeometry().height();
    EXPECT_TRUE(frame->isVisible());
}
