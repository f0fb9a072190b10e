/*
 * Writes the texts of the recordings list and reads them back to order its rows. DateTimeText and
 * ParseOnce share LongTimeFormat, so a change to the written format must keep the parsed one in
 * step. The comparisons turn each text into a number or a TListTime, take the sign of the
 * difference and let Directed apply the sort direction. Apart from the cache in ParseListTime,
 * nothing is kept between calls.
 */
#include "CatalogueLogic.h"

#include "RecorderLogic.h"

#include <QHash>

#include <cmath>

namespace {

// The locale's long time without its time zone ("HH:mm:ss t" gives "HH:mm:ss"): the list shows
// local times, as the desktop's clock does.
QString LongTimeFormat(const QLocale& locale) {
    const QString format = locale.timeFormat(QLocale::LongFormat);
    QString result;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        // A doubled quote flips the flag twice and so leaves it as it was.
        if (c == '\'') quoted = !quoted;
        // A "t" inside quotes is literal text of the locale and stays. Outside them it goes, with
        // the spaces before it.
        if (!quoted && c == 't') {
            while (result.endsWith(' '))
                result.chop(1);
            continue;
        }
        result += c;
    }
    return result.trimmed();
}

int Sign(int64_t value) {
    return value < 0 ? -1 : value > 0 ? 1 : 0;
}

// Zero counts as ascending: only a negative `p` reverses the order.
int Directed(int result, int p) {
    return p < 0 ? -result : result;
}

// A text that is not a whole number counts as 0 and sorts along with a real 0.
int64_t IntegerOf(const QString& text) {
    bool ok = false;
    const qlonglong value = text.trimmed().toLongLong(&ok);
    return ok ? value : 0;
}

} // namespace

namespace {

QDateTime ParseOnce(const QString& text, const QLocale& locale) {
    const QString date = locale.dateFormat(QLocale::ShortFormat);
    // The long time comes first, as DateTimeText writes it. A text with no time fails both formats
    // and is read below as a day at midnight, which is when DateTimeText leaves the time out.
    for (const QString& format : {date + ' ' + LongTimeFormat(locale),
                                  date + ' ' + locale.timeFormat(QLocale::ShortFormat)}) {
        const QDateTime parsed = locale.toDateTime(text.trimmed(), format);
        if (parsed.isValid()) return parsed;
    }
    const QDate day = locale.toDate(text.trimmed(), date);
    if (day.isValid()) return QDateTime(day, QTime(0, 0));
    // One fixed early date makes all unreadable texts equal to each other and puts them before any
    // recent recording.
    return QDateTime(QDate(1799, 1, 1), QTime(0, 0));
}

} // namespace

// Parsing and time-zone conversions are slow, and a list shows the same texts refresh after
// refresh: each text is parsed once. Main thread only.
TListTime ParseListTime(const QString& text, const QLocale& locale) {
    static QLocale parsedIn;
    static QHash<QString, TListTime> parsed;
    // The key is the text alone, so entries parsed in another locale must go. The size test keeps
    // the cache from growing without end.
    if (locale != parsedIn || parsed.size() > 100000) {
        parsed.clear();
        parsedIn = locale;
    }
    const auto known = parsed.constFind(text);
    if (known != parsed.constEnd()) return *known;
    const QDateTime when = ParseOnce(text, locale);
    return parsed.insert(text, {when.toMSecsSinceEpoch(), when.date().toJulianDay()}).value();
}

QLocale ListLocale() {
    const QLocale system;
    if (system.language() == QLocale::C) return QLocale(QLocale::French, QLocale::France);
    return system;
}

QString StripExtension(const QString& name) {
    // Only the last dot counts: "a.b.mp3" gives "a.b", and ".mp3" gives an empty name.
    const qsizetype dot = name.lastIndexOf('.');
    if (dot < 0 || dot == name.size() - 1) return name;
    return name.left(dot);
}

bool IsValidName(const QString& name) {
    static const QString forbidden = QStringLiteral("\"*/:<>?\\|");
    if (name.isEmpty()) return false;
    for (const QChar c : name)
        if (forbidden.contains(c)) return false;
    return true;
}

QString DurationText(int64_t seconds) {
    return ClockText(seconds * 1000);
}

QString SizeText(int64_t bytes) {
    // Default rounding mode: to nearest, ties to even.
    return QString::number(static_cast<long long>(std::nearbyint(double(bytes) / 1000.0))) +
           QStringLiteral("Ko");
}

QString DateTimeText(const QDateTime& lastWrite, const QLocale& locale) {
    QTime time = lastWrite.time();
    // Rounded down to an even second: 12:30:45 shows as 12:30:44. The midnight test below sees the
    // rounded time, so 00:00:01 shows the date alone.
    time = QTime(time.hour(), time.minute(), time.second() - time.second() % 2);
    QString text = locale.toString(lastWrite.date(), QLocale::ShortFormat);
    if (time != QTime(0, 0)) text += ' ' + locale.toString(time, LongTimeFormat(locale));
    return text;
}

int CompareDateTimes(const TListTime& a, const TListTime& b, int p) {
    // Equal when less than a millisecond apart, else the earlier first.
    return Directed(Sign(a.Ms - b.Ms), p);
}

// Compares the days alone, so two recordings of the same day are equal whatever their times.
int CompareDays(const TListTime& a, const TListTime& b, int p) {
    return Directed(Sign(a.Day - b.Day), p);
}

int CompareByDateTime(const QString& a, const QString& b, int p, const QLocale& locale) {
    return CompareDateTimes(ParseListTime(a, locale), ParseListTime(b, locale), p);
}

int CompareByDate(const QString& a, const QString& b, int p, const QLocale& locale) {
    return CompareDays(ParseListTime(a, locale), ParseListTime(b, locale), p);
}

int CompareByNumber(const QString& a, const QString& b, int p) {
    return Directed(Sign(IntegerOf(a) - IntegerOf(b)), p);
}

// Compared as numbers, so "900Ko" comes before "1235Ko", which a text compare would reverse. Files
// whose sizes round to the same text are equal.
int CompareBySize(const QString& a, const QString& b, int p) {
    auto value = [](QString text) {
        text.remove(QStringLiteral("Ko"), Qt::CaseInsensitive);
        return IntegerOf(text);
    };
    return Directed(Sign(value(a) - value(b)), p);
}

// Folding goes to capitals, so "_" sorts after every letter from a to z, and "é" and "É" stay
// different. When one text begins the other, the shorter comes first.
int CompareCaseInsensitive(const QString& a, const QString& b) {
    auto fold = [](QChar c) { return c >= 'a' && c <= 'z' ? QChar(c.unicode() - 'a' + 'A') : c; };
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const ushort x = fold(a[i]).unicode(), y = fold(b[i]).unicode();
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

TSortKind SortKindOf(const QString& caption) {
    // Tested before "Date", which this caption also contains.
    if (caption.contains(QStringLiteral("Date et heure"))) return skDateTime;
    if (caption.contains(QStringLiteral("Date"))) return skDate;
    if (caption.contains(QStringLiteral("chiffre"))) return skNumber;
    if (caption.contains(QStringLiteral("Taille"))) return skSize;
    return skAlphabetical;
}
