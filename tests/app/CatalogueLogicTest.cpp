// The recordings list's rules without a window: names, column texts, the sort functions and the
// measurements' cache; and the words the window's messages use for what the engine reports.
#include "CatalogueLogic.h"
#include "ErrorTexts.h"
#include "MeasurementCache.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

// Checks the recordings list's rules as plain function calls with literal inputs and exact
// expected texts, so no window is needed. The catalogue tests cover how a file name and its
// figures become column texts, and how those texts are compared again for sorting. The cache tests
// write measurements to a temporary folder and read them back through a fresh object, first intact
// and then damaged. The last test checks the French sentences wrapped around the engine's error
// texts. No state passes from one test to another.
TEST(CatalogueLogic, NamesLoseTheirLastExtensionAndForbiddenCharactersMakeThemInvalid) {
    struct Strip {
        const char* name;
        const char* stripped;
    };
    // Only the last extension goes, so "a.b.mp3" keeps "a.b". A final dot with nothing after it is
    // no extension and stays, while ".mp3" is all extension and leaves an empty name.
    for (const Strip& c : {Strip{"enr2026-12-15.mp3", "enr2026-12-15"}, Strip{"a.b.mp3", "a.b"},
                           Strip{"plain", "plain"}, Strip{"dot.", "dot."}, Strip{".mp3", ""}})
        EXPECT_EQ(StripExtension(c.name), c.stripped) << c.name;
    struct Valid {
        QString name;
        bool valid;
    };
    // ".mp3" is valid although its stripped name is empty; only a wholly empty text is refused for
    // its length. A tab passes too.
    for (const Valid& c :
         {Valid{"Réunion du lundi.mp3", true}, Valid{".mp3", true}, Valid{"tab\there.mp3", true},
          Valid{"", false}, Valid{"quoi?.mp3", false}, Valid{"a/b.mp3", false},
          Valid{"a\\b.mp3", false}, Valid{"a:b", false}, Valid{"<x>", false}, Valid{"a|b", false},
          Valid{"a*b", false}, Valid{"\"q\"", false}})
        EXPECT_EQ(IsValidName(c.name), c.valid) << c.name.toStdString();
}

TEST(CatalogueLogic, ColumnTextsForSizeDurationAndDateTime) {
    // A Ko is 1000 bytes here, not 1024: 1234567 / 1000 = 1234.567, which rounds to 1235.
    EXPECT_EQ(SizeText(1234567), "1235Ko");
    EXPECT_EQ(SizeText(2500), "2Ko"); // ties to even
    EXPECT_EQ(SizeText(3500), "4Ko");
    EXPECT_EQ(SizeText(0), "0Ko");
    EXPECT_EQ(DurationText(0), "00:00:00");
    EXPECT_EQ(DurationText(3661), "01:01:01");
    // Hours are not wrapped into days and grow past two digits when needed.
    EXPECT_EQ(DurationText(100 * 3600), "100:00:00");
    const QLocale french(QLocale::French, QLocale::France);
    EXPECT_EQ(DateTimeText(QDateTime(QDate(2026, 12, 15), QTime(10, 42, 7)), french),
              "15/12/2026 10:42:06") // seconds to two
        << DateTimeText(QDateTime(QDate(2026, 12, 15), QTime(10, 42, 7)), french).toStdString();
    // One second past midnight drops to 00:00:00 at the two-second step, and a time of exactly
    // midnight is left out.
    EXPECT_EQ(DateTimeText(QDateTime(QDate(2026, 12, 15), QTime(0, 0, 1)), french), "15/12/2026")
        << "midnight shows no time";
}

TEST(CatalogueLogic, SortFunctionsCompareTheirColumnsWithTheDirectionInTheSignOfP) {
    const QLocale french(QLocale::French, QLocale::France);
    // Earlier first for P > 0, later first for P < 0; unparsable text is 1 January 1799.
    EXPECT_LT(CompareByDateTime("15/12/2026 10:00:00", "15/12/2026 10:00:02", 1, french), 0);
    EXPECT_GT(CompareByDateTime("15/12/2026 10:00:00", "15/12/2026 10:00:02", -1, french), 0);
    EXPECT_EQ(CompareByDateTime("15/12/2026 10:00:00", "15/12/2026 10:00:00", 1, french), 0);
    EXPECT_LT(CompareByDateTime("n'importe quoi", "01/01/1800", 1, french), 0);
    EXPECT_EQ(CompareByDateTime("n'importe quoi", "01/01/1799", 1, french), 0);
    // The times are 22 hours apart but the day is the same, so they tie. The next pair is only two
    // hours apart yet crosses midnight, so it does not.
    EXPECT_EQ(CompareByDate("15/12/2026 01:00:00", "15/12/2026 23:00:00", 1, french), 0);
    EXPECT_LT(CompareByDate("14/12/2026 23:00:00", "15/12/2026 01:00:00", 1, french), 0);
    // Compared as text, "10ko" would come before "2Ko"; the numbers decide, and the unit may be in
    // either case.
    EXPECT_LT(CompareBySize("2Ko", "10ko", 3), 0);
    EXPECT_GT(CompareBySize("2Ko", "10KO", -3), 0);
    EXPECT_LT(CompareBySize("illisible", "1Ko", 3), 0) << "unparsable counts as 0";
    EXPECT_LT(CompareByNumber("9", "10", 2), 0);
    EXPECT_EQ(CompareByNumber("x", "0", 2), 0);
    // Only a..z fold; other characters compare by value.
    EXPECT_EQ(CompareCaseInsensitive("abc", "ABC"), 0);
    EXPECT_LT(CompareCaseInsensitive("abc", "abd"), 0);
    EXPECT_NE(CompareCaseInsensitive("é", "É"), 0);
    EXPECT_LT(CompareCaseInsensitive("ab", "abc"), 0);
    struct Kind {
        const char* caption;
        TSortKind kind;
    };
    // The caption alone selects the comparison, leading space included. Durations can sort as text
    // because zero-padded fields such as 00:01:00 keep time order while the hours have two digits.
    for (const Kind& c :
         {Kind{" Date et heure", skDateTime}, Kind{"Date", skDate}, Kind{"Un chiffre", skNumber},
          Kind{"Taille", skSize}, Kind{"Durée", skAlphabetical},
          Kind{" Nom de l'enregistrement", skAlphabetical}})
        EXPECT_EQ(SortKindOf(c.caption), c.kind) << c.caption;
}

TEST(MeasurementCache, KeepsMeasurementsAcrossRunsAndForgetsFilesThatChanged) {
    QTemporaryDir dir;
    const QString file = dir.filePath("cache/measurements");
    {
        // This object is gone before the next one is built, so what is found below can only come
        // from the file. Its "cache" folder does not exist yet when Save is called.
        TMeasurementCache cache(file);
        cache.Store("/r/a.mp3", 1000, 111, {1000, "00:01:00"});
        // An empty duration is a stored result like another: it must be found again, not count as
        // missing.
        cache.Store("/r/b.mp3", 2000, 222, {0, ""});
        cache.Store("/r/sub/c.mp3", 3000, 333, {3000, "00:03:00"});
        ASSERT_TRUE(cache.Save());
    }
    TMeasurementCache cache(file);
    ASSERT_EQ(cache.Count(), 3);
    EXPECT_EQ(cache.Find("/r/a.mp3", 1000, 111)->Duration, "00:01:00");
    EXPECT_EQ(cache.Find("/r/b.mp3", 2000, 222)->Duration, "");
    EXPECT_FALSE(cache.Find("/r/a.mp3", 1001, 111)) << "another size: measured again";
    EXPECT_FALSE(cache.Find("/r/a.mp3", 1000, 112)) << "another time: measured again";
    // Prune drops the entries directly in the folder that the map does not name. "/r/sub/c.mp3"
    // also begins with "/r/", so comparing prefixes alone would wrongly drop it.
    cache.Prune("/r/", {{"/r/a.mp3", true}});
    EXPECT_EQ(cache.Count(), 2) << "b went; c is in another folder";
}

TEST(MeasurementCache, ADamagedFileIsNotTrustedAtAll) {
    QTemporaryDir dir;
    const QString file = dir.filePath("measurements");
    // Each record holds Store's values separated by tabs, with the path last; the end line gives
    // the number of records.
    const QString good = "lutem-mp3-recorder measurements 1\n"
                         "1000\t111\t1000\t00:01:00\t/r/a.mp3\n"
                         "2000\t222\t2000\t00:02:00\t/r/b.mp3\n"
                         "end 2\n";
    struct Case {
        const char* what;
        QString text;
    };
    // Each case spoils one thing and leaves the first record intact, so a count of 0 means the
    // whole file was refused. Cutting 8 characters removes the end line (6), the line break before
    // it and the last character of b's path.
    for (const Case& c :
         {Case{"cut short", good.left(good.size() - 8)},
          Case{"another header", QString(good).replace("measurements 1", "measurements 9")},
          Case{"a count that does not match", QString(good).replace("end 2", "end 3")},
          Case{"a field that is no number", QString(good).replace("\t222\t", "\t2x2\t")},
          Case{"a duration that is no time", QString(good).replace("00:02:00", "2 minutes")},
          Case{"a missing field", QString(good).replace("\t/r/b.mp3", "")},
          Case{"lines after the end", good + "garbage\n"}}) {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The temporary stream flushes when it is destroyed at the end of this statement, before
        // the file is closed.
        QTextStream(&out) << c.text;
        out.close();
        EXPECT_EQ(TMeasurementCache(file).Count(), 0) << c.what;
    }
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QTextStream(&out) << good;
    out.close();
    // Without this check, a reader that refused every file would pass all the cases above.
    EXPECT_EQ(TMeasurementCache(file).Count(), 2) << "the good file itself";
}

TEST(ErrorTexts, EngineWordsReachTheUserOnlyAsADetailAfterAFrenchSentenceOfWhatHappened) {
    struct Case {
        QString engineText;
        QString first; // the message's first line
    };
    for (const Case& c :
         {Case{"List index out of bounds (3)",
               "L'entrée audio choisie n'existe plus (appareil débranché ou changé ?) : son "
               "réglage n'a pas pu être appliqué."},
          Case{"The specified device is not open or is not recognized by MCI (pause)",
               "Aucun fichier n'est ouvert dans le lecteur : la commande de lecture n'a pas pu "
               "être exécutée."},
          Case{"Input is not assigned",
               "Une erreur inattendue est survenue ; le programme continue."}}) {
        // The separator is line feed then carriage return, in that order; splitting on the usual
        // "\r\n" would not separate the lines.
        const QStringList lines = UnexpectedErrorMessage(c.engineText).split("\n\r");
        EXPECT_EQ(lines.first().toStdString(), c.first.toStdString());
        EXPECT_EQ(lines.last().toStdString(), ("Détail : " + c.engineText).toStdString());
        for (const QString& line : lines.mid(0, lines.size() - 1))
            EXPECT_FALSE(line.contains(c.engineText)) << line.toStdString();
    }
    // Seeking has its own sentence for the "not open" error, different from the one
    // UnexpectedErrorMessage gives above.
    EXPECT_EQ(SeekFailedMessage("The specified device is not open or is not recognized by MCI "
                                "(seek)")
                  .split("\n\r")
                  .first()
                  .toStdString(),
              "Impossible de se placer dans ce fichier : il n'a pas pu être ouvert pour la "
              "lecture.");
}
