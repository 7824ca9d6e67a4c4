// The prompt port: the only way the logic reaches the user. Message boxes, questions,
// the progress meter, the wait box and file/folder pickers. The Qt implementation lives
// in core/ui; tests install ScriptedPrompt, which records every text and answers from a
// queue.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace core {

// A progress meter handed to long operations. Texts are ANSI bytes.
class Progress {
public:
    virtual ~Progress() = default;
    virtual void setTotal(long long total) = 0; // nTotal
    virtual void set(long long position) = 0;   // Set
    virtual void setText(const std::string &text) = 0;
    // Lets pending window messages run; true when the user asked to cancel.
    virtual bool cancelled() = 0;
};

enum class MessageStyle { Alert, Stop, Info };

class Prompt {
public:
    virtual ~Prompt() = default;

    // Message boxes: text and title are ANSI bytes. An empty title means the style's default
    // ("Alert", "Stop", "Information").
    virtual void message(MessageStyle style, const std::string &text, const std::string &title = {}) = 0;
    void alert(const std::string &text, const std::string &title = {}) { message(MessageStyle::Alert, text, title); }
    void stop(const std::string &text, const std::string &title = {}) { message(MessageStyle::Stop, text, title); }
    void info(const std::string &text, const std::string &title = {}) { message(MessageStyle::Info, text, title); }

    virtual bool yesNo(const std::string &text, const std::string &title = {}) = 0;
    virtual bool retry(const std::string &text, const std::string &title = {}) = 0; // Retry / Cancel
    virtual bool noYes(const std::string &text, const std::string &title = {}) = 0; // "No" is the default button

    // Runs `action` behind a modal progress meter with Cancel. The action receives the meter
    // and returns normally; the meter reports the cancel request through cancelled().
    virtual void meter(const std::string &title, const std::string &text,
                       const std::function<void(Progress &)> &action) = 0;
    // Runs `action` while a small modal box shows `text` (default "Please, wait...").
    virtual void wait(const std::string &text, const std::string &title,
                      const std::function<void()> &action) = 0;
    // Lets pending window messages run (the GUI stays responsive during waits).
    virtual void processEvents() = 0;

    // Pickers: "" when the user cancels. `filter` is "Description (*.ext)|*.ext|..." or Qt form.
    // The save pickers never ask about overwriting an existing file: the caller may still
    // add an extension, and asks on the final name (FILEEXISTS).
    virtual std::string openFile(const std::string &title, const std::string &filter, const std::string &start) = 0;
    virtual std::string saveFile(const std::string &title, const std::string &filter, const std::string &start) = 0;
    virtual std::string folder(const std::string &title, const std::string &start) = 0;
    // The save picker that also reports which description/pattern pair of `filter` the user
    // left selected (0-based), so a typed name can get that pattern's extension. The default
    // asks saveFile and reports the first pair.
    virtual std::string saveFileFilter(const std::string &title, const std::string &filter,
                                       const std::string &start, int &chosenFilter)
    {
        chosenFilter = 0;
        return saveFile(title, filter, start);
    }
};

// The installed prompt; never null once the program (or a test fixture) has set it.
Prompt &prompt();
void setPrompt(Prompt *p); // the caller keeps ownership; null restores the silent default

// The shared wait box and progress meter, with their usual texts. Both run `action` at once
// on the calling (GUI) thread through the installed prompt.
void MSGRUN(const std::string &message, const std::string &title, const std::function<void()> &action);
inline void MSGRUN(const std::function<void()> &action) { MSGRUN("Please, wait...", {}, action); }
// Title and message are OEM text from the tables; the meter shows them in ANSI. The action
// learns of Cancel through Progress::cancelled(). Always true.
bool MYMSGMETER(const std::function<void(Progress &)> &action, const std::string &title = "Processing...",
                const std::string &message = "Please, wait");

// Records every text and answers from queues. A question with an empty queue is a test
// failure signalled by std::logic_error naming the question.
class ScriptedPrompt : public Prompt {
public:
    struct Entry {
        std::string kind; // "alert" "stop" "info" "yesno" "retry" "noyes" "meter" "wait" "open" "save" "folder"
        std::string text;
        std::string title;
    };

    std::vector<Entry> log;
    std::deque<bool> answers;         // yesNo / retry / noYes
    std::deque<std::string> paths;    // openFile / saveFile / folder
    long long cancelAfterSteps = -1;  // a meter reports cancel once set() was called this many times

    void message(MessageStyle style, const std::string &text, const std::string &title = {}) override;
    bool yesNo(const std::string &text, const std::string &title = {}) override;
    bool retry(const std::string &text, const std::string &title = {}) override;
    bool noYes(const std::string &text, const std::string &title = {}) override;
    void meter(const std::string &title, const std::string &text,
               const std::function<void(Progress &)> &action) override;
    void wait(const std::string &text, const std::string &title, const std::function<void()> &action) override;
    void processEvents() override {}
    std::string openFile(const std::string &title, const std::string &filter, const std::string &start) override;
    std::string saveFile(const std::string &title, const std::string &filter, const std::string &start) override;
    std::string folder(const std::string &title, const std::string &start) override;
    std::deque<int> filterChoices; // saveFileFilter: the pair the user leaves selected (0 when empty)
    std::string saveFileFilter(const std::string &title, const std::string &filter, const std::string &start,
                               int &chosenFilter) override
    {
        chosenFilter = 0;
        if (!filterChoices.empty()) {
            chosenFilter = filterChoices.front();
            filterChoices.pop_front();
        }
        return saveFile(title, filter, start);
    }

    // Texts of the entries of one kind, in order.
    std::vector<std::string> texts(const std::string &kind) const;

private:
    bool answer(const char *kind, const std::string &text, const std::string &title);
    std::string path(const char *kind, const std::string &title);
};

// Installs a ScriptedPrompt for the lifetime of the object (tests).
class ScopedPrompt {
public:
    ScopedPrompt() { setPrompt(&scripted); }
    ~ScopedPrompt() { setPrompt(nullptr); }
    ScriptedPrompt scripted;
};

} // namespace core
