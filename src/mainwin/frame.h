// The main frame: an MDI window with the menu bar BUILDMENU makes, the tool bar, the message
// bar and the client area the child windows live in. It is the core's FramePort (the window
// layout of GLOBAL:DefWindows), refuses to close while the program is busy or still starting
// (and otherwise runs the shut-down before it closes), and lays the windows out again when it
// is resized.
#pragma once

#include <QMainWindow>
#include <QPointer>

#include <array>
#include <functional>
#include <string>

#include "core/global_ports.h"

class QLabel;
class QMdiArea;
class QMdiSubWindow;

namespace core::ui
{
class DictChooserBox;
}

namespace mainwin
{

inline constexpr const char *kFrameTitle = "Plotwise for Windows 2.91c";
inline constexpr const char *kHelpPrompt = "Press F1 for Help";
// What the window layout counts for the frame's title, menu, tool and message bars.
inline constexpr int kFrameBars = 125;
// The property by which a child window tells the arrangements the least width it keeps.
inline constexpr const char *kLeastWidth = "leastWidth";

class MainFrame : public QMainWindow, public core::FramePort
{
    Q_OBJECT
  public:
    // The title is kFrameTitle followed by the edition suffix.
    explicit MainFrame(const std::string &titleSuffix = {}, QWidget *parent = nullptr);
    ~MainFrame() override;

    QMdiArea *mdiArea() const { return mdi_; }
    QToolBar *toolBar() const { return toolBar_; }
    void setToolBar(QToolBar *bar) { toolBar_ = bar; }

    // The message bar's prompt ("Press F1 for Help", "Preparing..."). ANSI text.
    void statusMessage(const std::string &text);
    std::string statusText() const;

    // The window arrangements of the tool bar and the Window menu; each sets nMozaiek.
    void cascade();
    void tileVertical();
    void tileHorizontal();
    void defaultWindows();

    // The child windows GLOBAL:DefWindows places; their owners register them.
    void setChildWindow(Child child, QMdiSubWindow *window);
    QMdiSubWindow *childWindow(Child child) const;

    // core::FramePort
    Rect frameRect() const override;
    bool moveChild(Child child, int top, int left, int width, int height) override;

    // Enables or disables the menus for the busy state; the menu may add its own rules.
    // The default enables every top-level menu of the menu bar exactly when not blocked.
    void setMenuUpdater(std::function<void(bool blocked)> updater);
    void updateMenus();

    // What closing runs once the closing check passed (the shut-down); false keeps the frame open.
    void setClosingHandler(std::function<bool()> handler) { closing_ = std::move(handler); }
    // Closes without any check (start-up failed before the frame was in use).
    void closeUnchecked();

  signals:
    void blockedChanged(bool blocked);

  protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void childStateChanged(Qt::WindowStates before, Qt::WindowStates now);
    // Lays the children out again in the arrangement in force (nMozaiek).
    void arrange();
    // The species child and the selection window one above the other where they overlap.
    void shareRightColumn();

    QMdiArea *mdi_ = nullptr;
    QToolBar *toolBar_ = nullptr;
    QLabel *prompt_ = nullptr;
    QLabel *date_ = nullptr;
    std::array<QPointer<QMdiSubWindow>, 3> children_;
    std::function<void(bool)> menuUpdater_;
    std::function<bool()> closing_;
    bool unchecked_ = false;
};

// The menu bar of the frame (the main menu), set on the frame once before it is shown.
void BUILDMENU(MainFrame &frame);

// The installed frame (OWNDMAIN) as a MainFrame; null when none.
MainFrame *mainFrame();

} // namespace mainwin
