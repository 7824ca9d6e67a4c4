// EDITSPECIES offscreen through the species-and-cover entry: a removed species deleted from
// the species table, and a species table locked elsewhere that brings the entry back with
// its rows until it is stored.
#include <QApplication>
#include <QTableView>

#include <gtest/gtest.h>

#include "database/ui/headerform.h"
#include "species/test_species_entry_env.h"
#include "species_ui/test_species_pick_drive.h"

namespace
{

using xbase::Value;

struct SpeciesEnv : EntryEnv {
    SpeciesEnv() { makeDatabase({{7, 3, "1 ", 6}, {7, 1, "2a", 1}, {7, 2, "r ", 1}}); }
    std::vector<long> stored()
    {
        xbase::Workspace other;
        xbase::WorkArea &abu = other.open(dbDir() + "pwabund.dbf", "other", {true, true});
        std::vector<long> numbers;
        for (abu.goTop(); !abu.eof(); abu.skip())
            numbers.push_back(long(abu.get("SPECIES_NR").num()));
        return numbers;
    }
};

int rowCount(QWidget *dialog)
{
    auto *rows = drive::child<QTableView>(dialog, "102");
    return rows ? rows->model()->rowCount() : -1;
}

// Removes the first row of the entry and saves it.
void removeFirstAndSave(QWidget *w)
{
    auto *rows = drive::child<QTableView>(w, "102");
    if (rows) rows->setCurrentIndex(rows->model()->index(0, 0));
    drive::click(w, "106");
    drive::click(w, "108");
}

TEST(EditSpecies, RemovedSpeciesIsDeleted)
{
    SpeciesEnv env;
    drive::whenShown([&](QWidget *w) {
        EXPECT_EQ(w->objectName(), "Species_Releve_4");
        EXPECT_EQ(rowCount(w), 3);
        removeFirstAndSave(w);
    });
    EXPECT_TRUE(database::EDITSPECIES(false));
    EXPECT_EQ(env.stored().size(), 2u);
}

TEST(EditSpecies, LockedSpeciesTableOffersTheRowsAgain)
{
    SpeciesEnv env;
    auto holder = std::make_unique<LockHolder>(env.dbDir() + "pwabund.dbf");
    ASSERT_TRUE(holder->locked());
    env.prompt.scripted.answers = {false}; // "Can not lock ... Retry ?" -> No
    drive::whenShown([&](QWidget *w) { removeFirstAndSave(w); });
    drive::whenShown([&](QWidget *w) {
        // The entry again, with the row removed before; now the table is free.
        EXPECT_EQ(rowCount(w), 2);
        holder.reset();
        drive::click(w, "108");
    });
    EXPECT_TRUE(database::EDITSPECIES(false));
    EXPECT_EQ(env.prompt.scripted.texts("alert").size(), 1u);
    EXPECT_EQ(env.stored().size(), 2u);
}

TEST(EditSpecies, CancelAfterARefusedLockStoresNothing)
{
    SpeciesEnv env;
    LockHolder holder(env.dbDir() + "pwabund.dbf");
    ASSERT_TRUE(holder.locked());
    env.prompt.scripted.answers = {false, false}; // no retry; then Cancel: "Save changings ?" -> No
    drive::whenShown([&](QWidget *w) { removeFirstAndSave(w); });
    drive::whenShown([&](QWidget *w) {
        EXPECT_EQ(rowCount(w), 2);
        drive::click(w, "109");
    });
    EXPECT_FALSE(database::EDITSPECIES(false));
    EXPECT_EQ(env.stored().size(), 3u);
}

} // namespace
