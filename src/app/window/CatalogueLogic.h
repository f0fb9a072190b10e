#pragma once

// What the recordings list decides without a widget: names, the texts of its columns, and the
// rules of its four sort functions and of its alphabetical compare.

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <cstdint>

// The measurements of one recording.
struct TMp3properties {
    int64_t Size = 0;
    QString Duration; // "%2.2d:%2.2d:%2.2d", empty when the file could not be measured
};

// `name` without its last dot and what follows; a name ending in a dot is returned whole.
QString StripExtension(const QString& name);
// Not empty, and none of " * / : < > ? \ |.
bool IsValidName(const QString& name);
// "hh:mm:ss" of whole seconds.
QString DurationText(int64_t seconds);
// Bytes / 1000, rounded to the nearest (ties to even), then "Ko": 1234567 gives "1235Ko".
QString SizeText(int64_t bytes);
// The locale the list writes its dates in: the desktop's, except that the C and POSIX locales,
// which speak English, give way to French, the language of the whole interface.
QLocale ListLocale();
// The list's date and time: the locale's short date, then its long time, left out at exactly
// midnight. Seconds are shown to two (the resolution the list has always had).
QString DateTimeText(const QDateTime& lastWrite, const QLocale& locale);

// A date-time text of the list parsed in the locale's formats (1 January 1799 when it does not
// parse): its instant and its day.
struct TListTime {
    int64_t Ms = 0;  // since the epoch
    int64_t Day = 0; // Julian day of the local date
};
TListTime ParseListTime(const QString& text, const QLocale& locale);

// The sort functions: k = |P| - 1 picks the texts compared; negative when A comes first; negated
// when P < 0. The date functions also come for texts parsed beforehand (a sort parses each text
// once, not at every comparison).
int CompareByDateTime(const QString& a, const QString& b, int p, const QLocale& locale);
int CompareByDate(const QString& a, const QString& b, int p, const QLocale& locale);
int CompareDateTimes(const TListTime& a, const TListTime& b, int p);
int CompareDays(const TListTime& a, const TListTime& b, int p);
int CompareByNumber(const QString& a, const QString& b, int p);
int CompareBySize(const QString& a, const QString& b, int p);
// The compare event's text comparison: only a..z fold to A..Z, other characters by value.
int CompareCaseInsensitive(const QString& a, const QString& b);

// Which function a sort request on a column of that caption uses.
enum TSortKind { skDateTime, skDate, skNumber, skSize, skAlphabetical };
TSortKind SortKindOf(const QString& caption);
