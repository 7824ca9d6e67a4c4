// The binding dialog asked again when a database's species list does not bind: it has a
// Cancel button, Cancel answers false and keeps the presets, OK hands back the choice.
#include "core/ui/global_dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <QTimer>

namespace
{

// Clicks button `id` of the modal "Define_Species_List" once it shows, after choosing the
// second species list.
void answerWith(const char *id)
{
    QTimer::singleShot(0, [id] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *dialog = qobject_cast<QDialog *>(w);
            if (!dialog || dialog->objectName() != "Define_Species_List" || !dialog->isVisible()) continue;
            if (auto *lists = dialog->findChild<QComboBox *>("101")) lists->setCurrentIndex(1);
            auto *button = dialog->findChild<QPushButton *>(id);
            ASSERT_TRUE(button) << id;
            EXPECT_EQ(button->text().toStdString(), std::string(id) == "2" ? "&Cancel" : "&OK");
            button->click();
            return;
        }
        answerWith(id);
    });
}

TEST(SelectDbBinding, CancelKeepsThePresetsAndOkHandsBackTheChoice)
{
    core::ui::QtGlobalWindows windows;
    const std::vector<std::string> lists = {"Floraned", "Heukels"};
    core::Bindings chosen{"Floraned", "Default dictionary", "Kaart"};
    answerWith("2");
    EXPECT_FALSE(windows.redefineSpeciesList("DB: define", lists, {"Default dictionary"}, {"Kaart"}, chosen));
    EXPECT_EQ(chosen.flora, "Floraned");
    answerWith("1");
    EXPECT_TRUE(windows.redefineSpeciesList("DB: define", lists, {"Default dictionary"}, {"Kaart"}, chosen));
    EXPECT_EQ(chosen.flora, "Heukels");
    EXPECT_EQ(chosen.map, "Kaart");
}

} // namespace
