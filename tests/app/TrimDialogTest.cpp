// The trim dialog as the user types in it, and the times it reads.
#include "TrimDialog.h"
#include "TrimRecording.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

// Checks the conversion between typed times and milliseconds directly, then drives a shown dialog
// with real key and mouse events. The dialog reports play requests through a callback, and its
// button state, problem text, result and final times are read back after the typing.
TEST(TrimTimeTest, TimesReadAndWrittenToTheTenth) {
    struct Case {
        const char* text;
        std::optional<int64_t> ms;
    };
    // Hours may be left out, a comma serves as the decimal mark and outer spaces are ignored:
    // 1:02:03.4 is 3723 s and 4 tenths, so 3723400. Minutes or seconds of 60 and more, or a second
    // decimal, give no value.
    for (const Case& c :
         {Case{"00:01:30.5", 90500}, Case{"1:02:03.4", 3723400}, Case{"02:03", 123000},
          Case{" 00:00:07,2 ", 7200}, Case{"00:61:00.0", std::nullopt},
          Case{"00:00:60", std::nullopt}, Case{"1:30.25", std::nullopt}, Case{"abc", std::nullopt},
          Case{"", std::nullopt}}) {
        EXPECT_EQ(ParseTrimTime(c.text), c.ms) << c.text;
    }
    // The tenth is cut, not rounded: 456 ms shows as .4.
    EXPECT_EQ(TrimTimeText(3723456), "01:02:03.4");
    EXPECT_EQ(TrimTimeText(0), "00:00:00.0");
}

TEST(TrimDialogTest, RognerIsOfferedOnlyForAPartInsideTheFileAndPlayGoesToEitherPoint) {
    std::vector<int64_t> played;
    TTrimDialog dialog(nullptr, "conférence", 65000, [&](int64_t ms) { played.push_back(ms); });
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.Start->text(), "00:00:00.0");
    EXPECT_EQ(dialog.End->text(), "00:01:05.0");
    EXPECT_TRUE(dialog.TrimButton->isEnabled());
    auto type = [](QLineEdit* field, const QString& text) {
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
    };
    struct Step {
        QString start, end;
        bool offered;
        QString problem;
    };
    // The last step repeats the first, proving that a refusal clears once the times are valid
    // again; it also leaves 12500 and 50000 for the clicks below.
    for (const Step& s : {Step{"00:00:12.5", "00:00:50.0", true, ""},
                          Step{"00:00:50.0", "00:00:12.5", false, "Le début doit précéder la fin."},
                          Step{"00:00:12.5", "00:01:10.0", false,
                               "La fin dépasse la durée de l'enregistrement (00:01:05.0)."},
                          Step{"00:00:1x", "00:00:50.0", false,
                               "Écrivez les temps sous la forme hh:mm:ss.d (00:01:30.5)."},
                          Step{"00:00:12.5", "00:00:50.0", true, ""}}) {
        type(dialog.Start, s.start);
        type(dialog.End, s.end);
        EXPECT_EQ(dialog.TrimButton->isEnabled(), s.offered) << s.start.toStdString();
        EXPECT_EQ(dialog.Problem->text(), s.problem);
    }
    QTest::mouseClick(dialog.PlayStart, Qt::LeftButton);
    QTest::mouseClick(dialog.PlayEnd, Qt::LeftButton);
    EXPECT_EQ(played, (std::vector<int64_t>{12500, 50000}));
    QTest::mouseClick(dialog.TrimButton, Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.StartMs(), 12500);
    EXPECT_EQ(dialog.EndMs(), 50000);
}
