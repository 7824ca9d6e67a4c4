// The installed prompt, the silent default and the scripted prompt used by tests.
#include "core/prompt.h"

#include "platform/codepage.h"

#include <cstdio>
#include <stdexcept>

namespace core {

namespace {

// Before a GUI or a test installs a prompt: messages go to stderr, questions answer no.
class SilentProgress : public Progress {
public:
    void setTotal(long long) override {}
    void set(long long) override {}
    void setText(const std::string &) override {}
    bool cancelled() override { return false; }
};

// The meter and wait box still run their action, so work wrapped in them gets done without a GUI.
// The pickers return "", which callers take as a cancelled choice.
class SilentPrompt : public Prompt {
public:
    void message(MessageStyle, const std::string &text, const std::string &title) override
    {
        // The style is dropped, and an empty title is not replaced by the style's default: the
        // line then starts with ": ".
        fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
    }
    bool yesNo(const std::string &, const std::string &) override { return false; }
    bool retry(const std::string &, const std::string &) override { return false; }
    bool noYes(const std::string &, const std::string &) override { return false; }
    void meter(const std::string &, const std::string &, const std::function<void(Progress &)> &action) override
    {
        SilentProgress p;
        action(p);
    }
    void wait(const std::string &, const std::string &, const std::function<void()> &action) override { action(); }
    void processEvents() override {}
    std::string openFile(const std::string &, const std::string &, const std::string &) override { return {}; }
    std::string saveFile(const std::string &, const std::string &, const std::string &) override { return {}; }
    std::string folder(const std::string &, const std::string &) override { return {}; }
};

SilentPrompt silent;
// Not owned: whoever installs a prompt must keep it alive until another one, or null, is set.
Prompt *installed = nullptr;

class ScriptedProgress : public Progress {
public:
    explicit ScriptedProgress(long long cancelAfter) : cancelAfter_(cancelAfter) {}
    void setTotal(long long) override {}
    void set(long long) override { ++steps_; }
    void setText(const std::string &) override {}
    // Counts calls of set(), not the positions passed to it. With cancelAfter_ 2, the answer turns
    // true after the second set(); 0 cancels at the first query, and a negative value never does.
    bool cancelled() override { return cancelAfter_ >= 0 && steps_ >= cancelAfter_; }

private:
    long long cancelAfter_;
    long long steps_ = 0;
};

const char *styleName(MessageStyle s)
{
    switch (s) {
    case MessageStyle::Alert: return "alert";
    case MessageStyle::Stop: return "stop";
    case MessageStyle::Info: return "info";
    }
    // Reached only by a value outside the enumeration.
    return "alert";
}

} // namespace

// Looked up afresh on each call, so a newly installed prompt takes effect at the next prompt(); a
// reference kept from before still names the old one.
Prompt &prompt() { return installed ? *installed : silent; }
void setPrompt(Prompt *p) { installed = p; }

void ScriptedPrompt::message(MessageStyle style, const std::string &text, const std::string &title)
{
    log.push_back({styleName(style), text, title});
}

// Serves yesNo, retry and noYes from one queue, so a test must queue its answers in the order the
// questions come, whatever their kind. With {true, false}, a yesNo gets true and the retry after
// it false.
bool ScriptedPrompt::answer(const char *kind, const std::string &text, const std::string &title)
{
    // Logged before the queue is checked, so the log also holds the question that throws.
    log.push_back({kind, text, title});
    if (answers.empty()) throw std::logic_error(std::string("unexpected question: ") + text);
    bool a = answers.front();
    answers.pop_front();
    return a;
}

bool ScriptedPrompt::yesNo(const std::string &text, const std::string &title) { return answer("yesno", text, title); }
bool ScriptedPrompt::retry(const std::string &text, const std::string &title) { return answer("retry", text, title); }
bool ScriptedPrompt::noYes(const std::string &text, const std::string &title) { return answer("noyes", text, title); }

void ScriptedPrompt::meter(const std::string &title, const std::string &text,
                           const std::function<void(Progress &)> &action)
{
    // An entry is kind, text, title, while meter() takes the title first; hence the swapped order.
    log.push_back({"meter", text, title});
    // A new progress for each meter, so the step count starts at zero every time.
    ScriptedProgress p(cancelAfterSteps);
    action(p);
}

void ScriptedPrompt::wait(const std::string &text, const std::string &title, const std::function<void()> &action)
{
    // Logged before the action runs, so whatever the action itself logs follows this entry.
    log.push_back({"wait", text, title});
    action();
}

// Takes the next queued path for any of the three pickers; a queued "" plays a user who cancels.
// The entry's text stays empty, because a picker has only a title to record.
std::string ScriptedPrompt::path(const char *kind, const std::string &title)
{
    log.push_back({kind, {}, title});
    if (paths.empty()) throw std::logic_error(std::string("unexpected picker: ") + title);
    std::string p = paths.front();
    paths.pop_front();
    return p;
}

std::string ScriptedPrompt::openFile(const std::string &title, const std::string &, const std::string &)
{
    return path("open", title);
}
std::string ScriptedPrompt::saveFile(const std::string &title, const std::string &, const std::string &)
{
    return path("save", title);
}
std::string ScriptedPrompt::folder(const std::string &title, const std::string &) { return path("folder", title); }

// Compares the kind exactly. For "open", "save" and "folder" the result is one empty string per
// picker shown, so it gives their number but not their titles.
std::vector<std::string> ScriptedPrompt::texts(const std::string &kind) const
{
    std::vector<std::string> out;
    for (const auto &e : log)
        if (e.kind == kind) out.push_back(e.text);
    return out;
}

} // namespace core

namespace core {

void MSGRUN(const std::string &message, const std::string &title, const std::function<void()> &action)
{
    prompt().wait(message, title, action);
}

// The result says nothing about Cancel: an action that stops early must pass that on itself, for
// instance through a captured variable.
bool MYMSGMETER(const std::function<void(Progress &)> &action, const std::string &title, const std::string &message)
{
    // Both texts are converted here because the prompt expects ANSI; MSGRUN passes its texts on
    // unconverted.
    prompt().meter(platform::OemToAnsi(title), platform::OemToAnsi(message), action);
    return true;
}

} // namespace core
