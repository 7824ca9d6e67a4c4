// Fonts, colours and line styles in the settings file, and the dialogs that choose them.
#include "core/prompt.h"
#include "core/ui/appearance.h"
#include "drive.h"
#include "platform/profile_file.h"

#include <QAction>
#include <QColorDialog>
#include <QFontDialog>
#include <QFontInfo>
#include <QListWidget>
#include <QMenu>
#include <QTemporaryDir>

using namespace core::ui;
using drive::whenShown;

namespace
{

class Appearance : public ::testing::Test
{
  protected:
    QTemporaryDir dir;
    // Built from dir, so it has to be declared after it. Each test gets a new folder without a
    // settings file, which is why unset keys show the defaults.
    std::string ini = dir.filePath("pwdesk.ini").toStdString();
    void store(const char *section, const char *key, const char *value)
    {
        // An ASSERT in a helper leaves just the helper; the test itself runs on after a failed
        // write.
        ASSERT_TRUE(platform::writeProfileString(ini, section, key, value));
    }
    std::string stored(const char *section, const char *key)
    {
        // The marker tells a key that was never written from one stored with an empty value.
        return platform::getProfileString(ini, section, key, "<absent>");
    }
};

// In order: face, width, height, bold and italic.
const FontSpec kBrowseDefault{"Ms Sans Serif", -5.28, -12, true, false};

} // namespace

TEST_F(Appearance, FontDefaultsAreBold)
{
    EXPECT_EQ(GETFONT(ini, "Browse"), kBrowseDefault);
    EXPECT_EQ(GETFONT(ini, "Species"), kBrowseDefault);
    // The width is 0.44 of the height in both defaults: 12 gives 5.28 and 13 gives 5.72.
    EXPECT_EQ(GETFONT(ini, "Edit_Header_Data"), (FontSpec{"Ms Sans Serif", -5.72, -13, true, false}));
}

TEST_F(Appearance, StoredFontsAndMalformedOnes)
{
    struct Case {
        const char *stored;
        FontSpec expected;
    };
    // A setting needs exactly five parts that all parse, with blanks around them allowed. One bad
    // part drops the whole setting for the default; good parts are not mixed with default ones.
    const Case cases[] = {
        {"Arial, -5, -14, .F., .T.", {"Arial", -5, -14, false, true}},
        {"DejaVu Sans,0,-9.5,.T.,.T.", {"DejaVu Sans", 0, -9.5, true, true}},
        {"", kBrowseDefault},
        {"Arial,-5,-14,.T.", kBrowseDefault},       // four parts
        {"Arial,-5,-14,.T.,.F.,x", kBrowseDefault}, // six parts
        {"Arial,wide,-14,.T.,.F.", kBrowseDefault}, // width no number
        {"Arial,-5,-14px,.T.,.F.", kBrowseDefault}, // height with trailing text
        {"Arial,-5,-14,yes,.F.", kBrowseDefault},   // bold no logical
        {" ,-5,-14,.T.,.F.", kBrowseDefault},       // no face
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored);
        store("Fonts", "Browse", c.stored);
        EXPECT_EQ(GETFONT(ini, "Browse"), c.expected);
    }
}

TEST_F(Appearance, FontSettingTextHasNoBlanksAndShortestNumbers)
{
    EXPECT_EQ(fontSetting(kBrowseDefault), "Ms Sans Serif,-5.28,-12,.T.,.F.");
    EXPECT_EQ(fontSetting({"Arial", 0, -14, false, true}), "Arial,0,-14,.F.,.T.");
    QFont f = toQFont({"DejaVu Sans", -5.28, -13, true, true});
    EXPECT_EQ(f.family(), "DejaVu Sans");
    // The negative height becomes a positive pixel size.
    EXPECT_EQ(f.pixelSize(), 13);
    EXPECT_TRUE(f.bold());
    EXPECT_TRUE(f.italic());
}

TEST_F(Appearance, SetFontStoresTheChoiceAndGetFontReadsItBack)
{
    // A width of -4.5 differs from the default -5.28, so the check below can tell a kept width
    // from a reset one.
    store("Fonts", "Browse", "Ms Sans Serif,-4.5,-12,.T.,.F.");
    QListWidget control;
    control.setFont(toQFont(GETFONT(ini, "Browse")));
    QFont wanted("DejaVu Serif");
    wanted.setPixelSize(15);
    wanted.setItalic(true);
    whenShown([&](QWidget *w) {
        auto *dialog = qobject_cast<QFontDialog *>(w);
        ASSERT_NE(dialog, nullptr);
        dialog->setCurrentFont(wanted);
        dialog->accept();
    });
    ASSERT_TRUE(SETFONT(control, ini, "Browse"));
    EXPECT_EQ(control.font().family(), "DejaVu Serif");
    const std::string text = stored("Fonts", "Browse");
    FontSpec back = GETFONT(ini, "Browse");
    EXPECT_EQ(fontSetting(back), text); // reads back unchanged
    EXPECT_EQ(back.face, "DejaVu Serif");
    EXPECT_EQ(back.width, -4.5); // Qt's dialog has no width: the stored one stays
    // Compared with the size the control's font really resolves to, which need not be the 15 asked
    // for.
    EXPECT_EQ(back.height, -QFontInfo(control.font()).pixelSize());
    EXPECT_FALSE(back.bold);
    EXPECT_TRUE(back.italic);
}

TEST_F(Appearance, SetFontCancelledStoresNothing)
{
    QListWidget control;
    whenShown([](QWidget *w) { qobject_cast<QDialog *>(w)->reject(); });
    EXPECT_FALSE(SETFONT(control, ini, "Browse"));
    // Cancel must not write even the default, so the key stays absent.
    EXPECT_EQ(stored("Fonts", "Browse"), "<absent>");
}

TEST_F(Appearance, ColorRefByteOrder)
{
    struct Case {
        long ref;
        QColor color;
    };
    // Red is the lowest byte and blue the third: 0x563412 is red 0x12, green 0x34, blue 0x56. Both
    // directions are checked, so a swap in one of them shows.
    const Case cases[] = {
        {16777215, QColor(255, 255, 255)},    {255, QColor(255, 0, 0)},
        {65280, QColor(0, 255, 0)},           {16711680, QColor(0, 0, 255)},
        {0x563412, QColor(0x12, 0x34, 0x56)}, {0, QColor(0, 0, 0)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ref);
        EXPECT_EQ(colorFromRef(c.ref), c.color);
        EXPECT_EQ(colorRef(c.color), c.ref);
    }
}

TEST_F(Appearance, NumbersWithDefaults)
{
    EXPECT_EQ(GETCOLOR(ini, "Browse_back"), 16777215);
    EXPECT_EQ(GETLINESTYLE(ini, "Browse"), 2);
    // The stored number has a leading blank and the key another capital than the one asked for;
    // both must still be read.
    store("Colors", "Browse_Back", " 12632256");
    EXPECT_EQ(GETCOLOR(ini, "Browse_back"), 12632256); // keys match without regard to case
    ASSERT_TRUE(SETLINESTYLE(ini, "Selection", 4));
    EXPECT_EQ(stored("Linestyles", "Selection"), "4");
    EXPECT_EQ(GETLINESTYLE(ini, "Selection"), 4);
}

TEST_F(Appearance, SetColorStoresTheBackgroundAsColorRef)
{
    QListWidget control;
    // The background starts as the default white, which the dialog is then expected to open with.
    setBackground(control, colorFromRef(GETCOLOR(ini, "Selection")));
    whenShown([](QWidget *w) {
        auto *dialog = qobject_cast<QColorDialog *>(w);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->currentColor(), QColor(255, 255, 255));
        dialog->setCurrentColor(QColor(0x12, 0x34, 0x56));
        dialog->accept();
    });
    ASSERT_TRUE(_SETCOLOR(control, ini, "Selection"));
    // 0x12 + 0x34 * 256 + 0x56 * 65536 = 18 + 13312 + 5636096 = 5649426, written in decimal.
    EXPECT_EQ(stored("Colors", "Selection"), "5649426"); // 0x00563412
    EXPECT_EQ(backgroundOf(control), QColor(0x12, 0x34, 0x56));
    EXPECT_EQ(GETCOLOR(ini, "Selection"), 0x563412);
}

TEST_F(Appearance, RightClickOffersFontAndColor)
{
    QListWidget control;
    // The true at the end makes the step wait for a popup, since a menu is not a modal widget and
    // would not be found otherwise.
    whenShown(
        [](QWidget *w) {
            auto *menu = qobject_cast<QMenu *>(w);
            ASSERT_NE(menu, nullptr);
            QStringList captions;
            for (QAction *a : menu->actions())
                captions << a->text();
            EXPECT_EQ(captions, (QStringList{"Select font", "Select color"}));
            // The colour dialog follows the menu.
            whenShown([](QWidget *d) {
                auto *dialog = qobject_cast<QColorDialog *>(d);
                ASSERT_NE(dialog, nullptr);
                dialog->setCurrentColor(QColor(255, 0, 0));
                dialog->accept();
            });
            // Action 1 is "Select color". The step for its dialog is queued first, because the
            // dialog may open before trigger returns.
            menu->actions().at(1)->trigger();
            menu->close();
        },
        true);
    RIGHTCLICK(20, 10, control, ini, "Species");
    // Pure red is 255 because red is the lowest byte.
    EXPECT_EQ(stored("Colors", "Species"), "255");
}
