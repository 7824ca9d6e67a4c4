// Context help: the shipped pages and what happens when a page or the browser is missing.
#include "core/prompt.h"
#include "core/ui/help_topic.h"
#include "drive.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>

using namespace core::ui;

TEST(HelpTopic, ShippedPagesArePlainAscii)
{
    // The topics the shared dialogs and the settings dialogs open.
    for (int topic : {4, 56, 73, 91}) {
        QFile page(QString(PLOTDESK_SOURCE_DIR "/resources/help/topic_%1.html").arg(topic));
        ASSERT_TRUE(page.open(QIODevice::ReadOnly)) << topic;
        QByteArray bytes = page.readAll();
        EXPECT_TRUE(bytes.contains("<title>")) << topic;
        EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](char c) { return c > 0 && c < 0x7f; }))
            << topic;
    }
}

TEST(HelpTopic, FoundFromTheProgramInTheSourceTree)
{
    setHelpFolder("");
    EXPECT_EQ(QDir(QString::fromStdString(helpFolder())).canonicalPath(),
              QDir(PLOTDESK_SOURCE_DIR "/resources/help").canonicalPath());
    EXPECT_EQ(helpFolder().back(), '/');
}

TEST(HelpTopic, OpensThePageOrSaysWhyNot)
{
    QTemporaryDir dir;
    QFile(dir.filePath("topic_91.html")).open(QIODevice::WriteOnly);
    const std::string folder = dir.path().toStdString();
    const std::string page = folder + "/topic_91.html";
    struct Case {
        int topic;
        bool opens;
        std::vector<std::string> pages, alerts;
    };
    const Case cases[] = {
        {91, true, {page}, {}},
        {12, true, {}, {"No help is available for topic 12"}},
        {91, false, {page}, {"Unable to open the help page " + page}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.topic);
        core::ScopedPrompt p;
        drive::HelpPages help(folder);
        help.opens = c.opens;
        MYHELPTOPIC(c.topic);
        EXPECT_EQ(help.pages, c.pages);
        EXPECT_EQ(p.scripted.texts("alert"), c.alerts);
    }
}
