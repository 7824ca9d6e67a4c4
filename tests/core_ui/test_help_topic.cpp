// Context help: the shipped pages and what happens when a page or the browser is missing.
#include "core/prompt.h"
#include "core/ui/help_topic.h"
#include "drive.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>

using namespace core::ui;

TEST(HelpTopic, ShippedPagesArePlainAscii)
{
    // Every shipped page.
    const QStringList pages = QDir(PLOTDESK_SOURCE_DIR "/resources/help").entryList({"topic_*.html"});
    ASSERT_FALSE(pages.isEmpty());
    for (const QString &name : pages) {
        QFile page(QString(PLOTDESK_SOURCE_DIR "/resources/help/") + name);
        ASSERT_TRUE(page.open(QIODevice::ReadOnly)) << name.toStdString();
        QByteArray bytes = page.readAll();
        EXPECT_TRUE(bytes.contains("<title>")) << name.toStdString();
        EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](char c) { return c > 0 && c < 0x7f; }))
            << name.toStdString();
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

namespace
{

// The last argument of the call whose "(" stands at `open`, when it is a plain number.
std::optional<int> lastNumberArgument(const std::string &text, size_t open)
{
    int depth = 0;
    size_t lastComma = open;
    for (size_t i = open; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '(' || c == '{' || c == '[') ++depth;
        if (c == ')' || c == '}' || c == ']') --depth;
        if (c == ',' && depth == 1) lastComma = i;
        if (depth == 0) {
            std::string argument = text.substr(lastComma + 1, i - lastComma - 1);
            argument.erase(0, argument.find_first_not_of(" \t\n"));
            argument.erase(argument.find_last_not_of(" \t\n") + 1);
            if (argument.empty() || !std::all_of(argument.begin(), argument.end(), ::isdigit))
                return std::nullopt;
            return std::stoi(argument);
        }
    }
    return std::nullopt;
}

// Every topic number the sources hand to the help: MYHELPTOPIC(<n>), the kHelp... constants
// the dialogs pass to it, and the number that the catalogue dialog's and the species-list
// dialogs' callers give as their help topic. Topic -> the first file that names it.
std::map<int, std::string> topicsInSources()
{
    std::map<int, std::string> topics;
    const std::regex direct(R"(MYHELPTOPIC\(\s*(\d+)\s*\))");
    const std::regex constant(R"(constexpr\s+int\s+kHelp\w*\s*=\s*(\d+)\s*;)");
    const std::regex listButtons(R"(\.buttons\(\s*"[^"]*"\s*,\s*(\d+)\s*\))");
    const std::regex catalogueCall(R"(\b(SELECTDATABASE|selectForAction|onOpenOrChosen)\s*\()");
    const std::filesystem::path root = PLOTDESK_SOURCE_DIR "/src";
    for (const auto &entry : std::filesystem::recursive_directory_iterator(root)) {
        const std::string ext = entry.path().extension().string();
        if (ext != ".cpp" && ext != ".h") continue;
        std::ifstream in(entry.path());
        std::stringstream buffer;
        buffer << in.rdbuf();
        const std::string text = buffer.str();
        const std::string file = std::filesystem::relative(entry.path(), root).string();
        for (const std::regex *pattern : {&direct, &constant, &listButtons})
            for (std::sregex_iterator m(text.begin(), text.end(), *pattern), end; m != end; ++m)
                topics.emplace(std::stoi((*m)[1]), file);
        for (std::sregex_iterator m(text.begin(), text.end(), catalogueCall), end; m != end; ++m)
            if (auto topic = lastNumberArgument(text, size_t(m->position() + m->length() - 1)))
                topics.emplace(*topic, file);
    }
    topics.erase(0); // no help button
    return topics;
}

} // namespace

TEST(HelpTopic, EveryTopicTheProgramOpensHasItsPage)
{
    const std::map<int, std::string> topics = topicsInSources();
    // The scan finds the calls of each kind: the Help menu and tool bar (51), a dialog's
    // constant (25), the catalogue dialog of Database > Open (9) and a species-list dialog (55).
    for (int known : {51, 25, 9, 55})
        EXPECT_TRUE(topics.count(known)) << known;
    for (const auto &[topic, file] : topics) {
        QFile page(QString(PLOTDESK_SOURCE_DIR "/resources/help/topic_%1.html").arg(topic));
        EXPECT_TRUE(page.exists()) << "topic " << topic << " (" << file << ") has no page";
    }
}
