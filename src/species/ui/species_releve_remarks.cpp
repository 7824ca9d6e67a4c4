// "remarks" on Qt widgets, and SPECIES::Remarks, which opens it: the relevé's full remarks in
// a multi-line edit, stored when "&OK" finds them changed.
#include "core/ui/ansi_text.h"
#include "core/ui/dialog_parts.h"
#include "platform/ascii.h"
#include "species/species.h"
#include "species/species_releve.h"
#include "species/ui/species_releve_dialog.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace species::ui
{

RemarksDialog::RemarksDialog(SPECIES &species, QWidget *parent) : QDialog(parent), s_(species)
{
    setObjectName("remarks");
    setWindowTitle("Remarks");
    shown_ = remarksForDisplay();
    text_ = new QPlainTextEdit(this);
    text_->setObjectName("101");
    text_->setPlainText(core::ui::fromAnsi(shown_));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(text_);
    QPushButton *ok = nullptr;
    // "&Help" has no page of its own: it does nothing.
    auto *help = core::ui::namedButton(this, "998", "&Help");
    layout->addLayout(core::ui::closingButtons(*this, "&OK", ok, {help}));
    connect(ok, &QPushButton::clicked, this, [this] { this->ok(); });
}

void RemarksDialog::ok()
{
    const std::optional<std::string> text = core::ui::acceptAnsi(text_->toPlainText());
    if (!text) return;
    const bool changed = platform::trimBlanks(*text) != platform::trimBlanks(shown_);
    // A refused lock keeps the dialog open with the text, for another try or Cancel.
    if (changed && !s_.RemarksSave(*text)) return;
    accept();
}

} // namespace species::ui

namespace species
{

void SPECIES::Remarks()
{
    QWidget *parent = oDlg ? static_cast<QWidget *>(oDlg) : QApplication::activeWindow();
    ui::RemarksDialog dialog(*this, parent);
    dialog.exec();
}

} // namespace species
