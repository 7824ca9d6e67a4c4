// The prompt port on Qt widgets: message boxes, questions, the progress meter with Cancel,
// the wait box and the file and folder pickers. Texts arrive as ANSI bytes; paths are file
// system bytes (UTF-8 on Linux) and are passed through unchanged.
#pragma once

#include "core/prompt.h"

#include <QPointer>
#include <QString>
#include <QWidget>

namespace core::ui
{

class QtPrompt : public Prompt
{
  public:
    // `window` is the main window the boxes are modal over; null until the frame exists.
    explicit QtPrompt(QWidget *window = nullptr) : window_(window) {}
    void setWindow(QWidget *window) { window_ = window; }
    QWidget *window() const { return window_; }

    void message(MessageStyle style, const std::string &text, const std::string &title = {}) override;
    bool yesNo(const std::string &text, const std::string &title = {}) override;
    bool retry(const std::string &text, const std::string &title = {}) override;
    bool noYes(const std::string &text, const std::string &title = {}) override;
    void meter(const std::string &title, const std::string &text,
               const std::function<void(Progress &)> &action) override;
    void wait(const std::string &text, const std::string &title,
              const std::function<void()> &action) override;
    void processEvents() override;
    std::string openFile(const std::string &title, const std::string &filter,
                         const std::string &start) override;
    std::string saveFile(const std::string &title, const std::string &filter,
                         const std::string &start) override;
    std::string folder(const std::string &title, const std::string &start) override;
    std::string saveFileFilter(const std::string &title, const std::string &filter, const std::string &start,
                               int &chosenFilter) override;

  private:
    QWidget *parent() const;
    QPointer<QWidget> window_;
};

// "Text files (*.txt)|*.txt|All files (*.*)|*.*" in Qt's form ("Text files (*.txt);;All files (*)").
// A filter without "|" is taken to be in Qt's form already.
QString qtFileFilter(const std::string &filter);

} // namespace core::ui
