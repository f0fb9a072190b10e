/*
 * Works out what the recorder shows and does without a widget: labels and pictures for a state,
 * the place and name of a new file, clock texts, meter levels and the command of a key. Most
 * functions depend on their arguments alone. PlaceForRecording and ReserveRecordingFile also act
 * on the disk, and TMeterHold carries its level from one tick to the next. PlaceForRecording ends
 * its folder with the slash that MakeRecordingFileName counts on.
 */
#include "RecorderLogic.h"

#include "AuFileStream.h"

#include <QFile>
#include <QFileInfo>

#include <cstdlib>

QString StateLabel(TRecorderState state) {
    switch (state) {
    case rsPlaying:
        return QStringLiteral("Lecture");
    case rsIdle:
        return QStringLiteral("En attente");
    case rsPlayPaused:
        return QStringLiteral("Lecture (Pause)");
    case rsRecording:
        return QStringLiteral("Enregistrement");
    case rsRecordPaused:
        return QStringLiteral("Enregistrement (Pause)");
    }
    return {};
}

TTransportPictures PicturesOf(TRecorderState state) {
    // The lit picture marks the active function.
    switch (state) {
    case rsPlaying:
        return {{0, 2, 3}, {5, 7, 7}, {12, 14, 15}, {8, 10, 11}};
    case rsIdle:
        return {{0, 2, 3}, {4, 6, 7}, {12, 14, 14}, {9, 11, 11}};
    case rsPlayPaused:
        return {{0, 2, 2}, {5, 7, 7}, {13, 15, 15}, {8, 10, 11}};
    case rsRecording:
        return {{1, 3, 3}, {4, 6, 7}, {12, 14, 15}, {8, 10, 11}};
    case rsRecordPaused:
        return {{1, 3, 3}, {4, 4, 4}, {13, 15, 15}, {8, 10, 10}};
    }
    // Reached only by a value outside the enum. The call goes no deeper, since rsIdle has its case
    // above.
    return PicturesOf(rsIdle);
}

// The folder and the name are joined as they are, so `folder` must end with a slash. The fields
// are padded with zeros and run from year to second, so names sort by date.
QString MakeRecordingFileName(const QString& folder, const QDateTime& start) {
    if (folder.isEmpty()) return {};
    const QDate d = start.date();
    const QTime t = start.time();
    return folder + QString::asprintf("enr%04d-%02d-%02d-%02d-%02d-%02d.mp3", d.year(), d.month(),
                                      d.day(), t.hour(), t.minute(), t.second());
}

// The caller must go on with the name returned, which is the one CreateNumberedFile reports and
// may differ from `name`. It is empty when no file was opened, and `error` is then the one to
// read.
QString ReserveRecordingFile(const QString& name, int& error, TFileHandle& file) {
    std::string created;
    file = CreateNumberedFile(name.toLocal8Bit().toStdString(), created, error);
    return file.Valid() ? QString::fromLocal8Bit(created) : QString();
}

namespace {

QString WithSlash(QString folder) {
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    return folder;
}

int MakeFolder(const QString& folder) {
    return MakeFolders(QFile::encodeName(folder).toStdString());
}

} // namespace

TRecordingPlace PlaceForRecording(const QString& folder, const QStringList& fallbacks) {
    TRecordingPlace place;
    // Asked before MakeFolder, after which a folder that was there and one just made look the
    // same.
    const bool there = QFileInfo(folder).isDir();
    // Error keeps this folder's failure even when a fallback is then used, so the caller can tell
    // why.
    place.Error = MakeFolder(folder);
    if (place.Error == 0) {
        place.Folder = WithSlash(folder);
        place.Remade = !there;
        return place;
    }
    for (const QString& fallback : fallbacks) {
        if (fallback.isEmpty() || MakeFolder(fallback) != 0) continue;
        place.Folder = WithSlash(fallback);
        place.Fallback = true;
        return place;
    }
    return place;
}

// Each part is cut, not rounded: 3725999 ms gives 1 hour, 62 - 60 = 2 minutes and 3725 - 120 -
// 3600 = 5 seconds, "01:02:05".
QString ClockText(int64_t ms) {
    const int64_t hours = ms / 3600000;
    const int64_t minutes = ms / 60000 - hours * 60;
    const int64_t seconds = ms / 1000 - minutes * 60 - hours * 3600;
    return QString::asprintf("%02lld:%02lld:%02lld", static_cast<long long>(hours),
                             static_cast<long long>(minutes), static_cast<long long>(seconds));
}

QString RecordingTimeText(int32_t elapsedHalfSeconds) {
    return ClockText(int64_t(elapsedHalfSeconds) * 500);
}

// Out-of-range values go to the nearest end: below 0 as 0, above 2 as 2.
TMP3BitRate QualityToBitRate(int32_t quality) {
    if (quality <= 0) return mbr64;
    if (quality == 1) return mbr128;
    return mbr192;
}

// Takes four bytes, two 16-bit samples with the low byte first. A sum of 20000 + 20000 wraps to
// -25536.
int16_t FrameValue(const uint8_t* frame) {
    const auto left = static_cast<int16_t>(frame[0] | frame[1] << 8);
    const auto right = static_cast<int16_t>(frame[2] | frame[3] << 8);
    return static_cast<int16_t>(static_cast<uint16_t>(left + right)); // wraps, not saturated
}

// Compares sizes but returns the value with its sign. The int casts matter, since the absolute
// value of -32768 does not fit 16 bits. An incomplete last frame is left out, and with no whole
// frame the result is `firstFrameValue`.
int16_t BlockPeak(const uint8_t* frames, uint32_t bytes, int16_t firstFrameValue) {
    int16_t peak = firstFrameValue;
    for (uint32_t at = 0; at + 4 <= bytes; at += 4) {
        const int16_t value = FrameValue(frames + at);
        if (std::abs(int(value)) > std::abs(int(peak))) peak = value;
    }
    return peak;
}

// The level falls by a fifth at each tick and jumps up at once to a louder peak: a peak of -16384
// gives 0.5, and three silent ticks later it is 0.256.
double TMeterHold::Tick(int16_t peak, int ticks) {
    const double v = std::abs(int(peak)) / 32768.0;
    for (int i = 0; i < ticks; ++i)
        FLevel *= 0.8;
    if (FLevel < v) FLevel = v;
    return FLevel;
}

TCommand CommandOfKey(const TKeyStroke& k) {
    // These three go by the key's place, whatever character the layout puts there. Keypad keys are
    // left to their own switch below.
    if (k.ScanCode != 0 && !k.Keypad) {
        switch (k.ScanCode) {
        case KeyPlace::Zero:
            return cmdStop;
        case KeyPlace::Period:
            return cmdPause;
        case KeyPlace::Plus:
            return cmdRecord;
        default:
            break;
        }
    }
    // Before the keypad switch, which returns for every key, so that the keypad's page keys work
    // too.
    switch (k.Key) {
    case Qt::Key_PageUp:
        return cmdPreviousMarker;
    case Qt::Key_PageDown:
        return cmdNextMarker;
    default:
        break;
    }
    if (k.Keypad) {
        switch (k.Key) {
        case Qt::Key_0:
            return cmdStop;
        case Qt::Key_Period:
        case Qt::Key_Comma: // the decimal key of a French keypad
            return cmdPause;
        case Qt::Key_Plus:
            return cmdRecord;
        case Qt::Key_Enter:
            return cmdPlay;
        default:
            // Returns here so that a keypad key never reaches the main keyboard's commands below.
            return cmdNone;
        }
    }
    switch (k.Key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_MediaTogglePlayPause:
    case Qt::Key_MediaPlay:
        return cmdPlay;
    case Qt::Key_Escape:
    case Qt::Key_Space:
        return cmdStop;
    case Qt::Key_P:
        return cmdPause;
    case Qt::Key_R:
        return cmdRecord;
    case Qt::Key_M:
        return cmdMark;
    default:
        break;
    }
    // A letter of another script (Cyrillic, Greek...) on the key that is M in a US layout.
    if (k.ScanCode == KeyPlace::M && k.Key > 0xFF && k.Key < Qt::Key_Escape) return cmdMark;
    // Without a scan code (a platform that gives none), the US keys' own characters.
    if (k.ScanCode == 0) {
        if (k.Key == Qt::Key_0) return cmdStop;
        if (k.Key == Qt::Key_Period) return cmdPause;
        if (k.Key == Qt::Key_Equal || k.Key == Qt::Key_Plus) return cmdRecord;
    }
    return cmdNone;
}

// The level itself still counts as silence: with 100, a sample of 100 or -100 is silent and 101 is
// sound. Stops at the first loud sample, and an odd last byte is ignored.
bool BlockHasSound(const uint8_t* samples, uint32_t bytes, int16_t level) {
    for (uint32_t i = 0; i + 1 < bytes; i += 2) {
        const auto sample = int16_t(uint16_t(samples[i] | (samples[i + 1] << 8)));
        if (sample > level || sample < -level) return true;
    }
    return false;
}

QString SilenceWarningText() {
    return QStringLiteral("Aucun son depuis 10 s : vérifiez l'entrée dans les Préférences");
}

QString WaitingForSoundText() {
    return QStringLiteral(" En attente de son...");
}

QString NothingHeardStatus() {
    return QStringLiteral(" Aucun son n'est venu : rien n'a été enregistré.");
}
