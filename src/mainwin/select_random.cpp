// The dialog "Select_Random" (select_random.h).
#include "mainwin/select_random.h"

#include <QApplication>
#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include <memory>

#include "core/prompt.h"
#include "core/ui/dialog_parts.h"
#include "core/ui/help_topic.h"
#include "core/ui/picture_edit.h"

namespace mainwin
{

namespace
{

// The progress bar as the draw's meter; Cancel reaches it through the abort flag.
class BarMeter : public core::Progress
{
  public:
    // Keeps references only, so the bar and the flag must outlive the meter; in SELECTRANDOM both
    // last until the dialog goes.
    BarMeter(QProgressBar &bar, const bool &abort) : bar_(bar), abort_(abort) {}
    void setTotal(long long total) override
    {
        // At least 1, because set() divides by it.
        total_ = std::max<long long>(total, 1);
        bar_.setRange(0, 1000);
        bar_.setValue(0);
    }
    void set(long long position) override
    {
        // Multiplies before dividing so that small steps are not lost: 3 of 8 gives 375 of 1000. A
        // position past the total is capped at 1000.
        bar_.setValue(int(std::min<long long>(position, total_) * 1000 / total_));
    }
    void setText(const std::string &) override {}
    bool cancelled() override
    {
        // The draw runs inside the Select click, so a click on Cancel or the Escape key is
        // delivered only when events are processed here. The flag is read afterwards and shows
        // such a click at once.
        QApplication::processEvents();
        return abort_;
    }

  private:
    QProgressBar &bar_;
    const bool &abort_;
    long long total_ = 1;
};

// While the draw runs, closing the dialog (Escape, the close box) stops the draw instead.
class RandomDialog : public QDialog
{
  public:
    using QDialog::QDialog;
    bool running = false;
    bool abort = false;
    void reject() override
    {
        if (running)
            abort = true;
        else
            QDialog::reject();
    }
};

} // namespace

bool SELECTRANDOM(long maximum, const RandomDraw &draw, QWidget *parent)
{
    RandomDialog dialog(parent);
    dialog.setObjectName("Select_Random");
    dialog.setWindowTitle("Select releves random");
    auto *grid = new QGridLayout(&dialog);
    auto *label = new QLabel("Number of releves to select", &dialog);
    auto *number = new QLineEdit(&dialog);
    number->setObjectName("101");
    core::ui::applyPicture(*number, true, core::ui::parsePicture("@ 999999"), 0);
    label->setBuddy(number);
    auto *bar = new QProgressBar(&dialog);
    bar->setObjectName("102");
    bar->setRange(0, 1000);
    bar->setValue(0);
    bar->setTextVisible(false);
    grid->addWidget(label, 0, 0);
    grid->addWidget(number, 0, 1);
    grid->addWidget(bar, 1, 0, 1, 2);

    QPushButton *select = nullptr;
    QPushButton *help = core::ui::namedButton(&dialog, "998", "&Help");
    QHBoxLayout *buttons = core::ui::closingButtons(dialog, "&Select", select, {help});
    grid->addLayout(buttons, 2, 0, 1, 2);
    // Looked up by object name so that the loop below can leave it enabled.
    QPushButton *cancel = dialog.findChild<QPushButton *>("2");

    bool ran = false;
    QObject::connect(help, &QPushButton::clicked, &dialog, [] { core::ui::MYHELPTOPIC(101); });
    QObject::connect(select, &QPushButton::clicked, &dialog, [&] {
        const auto value = core::ui::numberOf(number->text());
        // The range is tested before the cast, so long(*value) sees only numbers from 1 to
        // maximum. 2.5 fails the last test because the cast cuts it to 2; with maximum 0 no number
        // passes.
        if (!value || *value < 1 || *value > double(maximum) || *value != long(*value)) {
            number->setFocus();
            number->selectAll();
            return;
        }
        dialog.running = true;
        // Widgets nested deeper follow their disabled parent, so direct children are enough.
        // Nothing is enabled again, since the dialog closes after the draw.
        for (QWidget *control : dialog.findChildren<QWidget *>())
            if (control != cancel && control != bar && control->parentWidget() == &dialog)
                control->setEnabled(false);
        BarMeter meter(*bar, dialog.abort);
        draw(long(*value), meter, dialog.abort);
        dialog.running = false;
        // Set after a cancelled draw too: true tells that the draw ran, not that it reached the
        // number asked for.
        ran = true;
        dialog.accept();
    });
    dialog.exec();
    return ran;
}

} // namespace mainwin
