#pragma once

// What the main window decides without a widget: names, time texts, the meter's hold, the
// quality's bit rate, the button pictures of each state and the keyboard table.

#include "MP3Out.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

enum TRecorderState {
    rsPlaying = 0,
    rsIdle = 1,
    rsPlayPaused = 2,
    rsRecording = 3,
    rsRecordPaused = 4
};

// "Lecture", "En attente", ...
QString StateLabel(TRecorderState state);

// Picture indices (leave, over, down) of the four transport buttons in a state.
struct TButtonPictures {
    int Leave, Over, Down;
};
struct TTransportPictures {
    TButtonPictures Record, Play, Pause, Stop;
};
TTransportPictures PicturesOf(TRecorderState state);

// folder + "enr" + yyyy-mm-dd-hh-mm-ss + ".mp3"; empty for an empty folder.
QString MakeRecordingFileName(const QString& folder, const QDateTime& start);
// Creates the recording's file, empty and exclusively, so that no recording ever replaces
// another: two started in the same second, or in the hour that repeats when clocks go back. When
// `name` is taken, "-2", "-3", ... go before ".mp3". Returns the name created, with the file open
// for reading and writing in `file` (for the sink to adopt: in a folder others may write into,
// the name could point elsewhere by the time it is opened again); or empty, with the system's
// error number in `error`. A symbolic link is never followed.
QString ReserveRecordingFile(const QString& name, int& error, TFileHandle& file);
// Where a recording that starts now goes: `folder`, made again with every missing level when it
// is gone (a file manager or a clean-up script deleted it while the recorder waited), or else the
// first of `fallbacks` that is a folder or can be made one. Empty when none can, with the
// system's error number for `folder` in `error`.
struct TRecordingPlace {
    QString Folder; // ends with "/"
    bool Remade = false, Fallback = false;
    int Error = 0;
};
TRecordingPlace PlaceForRecording(const QString& folder, const QStringList& fallbacks);
// "%2.2d:%2.2d:%2.2d" of the time the sink's half-second count stands for.
QString RecordingTimeText(int32_t elapsedHalfSeconds);
// "hh:mm:ss" of a time in milliseconds, whole seconds cut.
QString ClockText(int64_t ms);
// 0 or less: 64 kbit/s; 1: 128; 2 or more: 192.
TMP3BitRate QualityToBitRate(int32_t quality);

// The peak of a block of 16-bit stereo frames: the value of a frame is left + right wrapped to 16
// bits; the first frame's value to start with, then any frame of larger magnitude.
int16_t BlockPeak(const uint8_t* frames, uint32_t bytes, int16_t firstFrameValue);
// Whether a block of 16-bit samples holds any sound: a sample above -50 dBFS. Below it for 10 s
// while recording, the input is most likely the wrong one. An input whose background noise is
// taken out leaves a working microphone's room tone far lower: there, sound is a sample above
// -70 dBFS (a dead input still has none).
constexpr int16_t SilenceLevel = 103;       // 32768 x 10^(-50/20)
constexpr int16_t ReducedSilenceLevel = 10; // 32768 x 10^(-70/20)
bool BlockHasSound(const uint8_t* samples, uint32_t bytes, int16_t level = SilenceLevel);
// The warning's text, in the status bar and in the desktop's notification.
QString SilenceWarningText();
// A voice-activated recording that waits for sound, in the status bar; one that ended before any
// came (it leaves no file).
QString WaitingForSoundText();
QString NothingHeardStatus();
int16_t FrameValue(const uint8_t* frame);

// The meter's level: jumps up at once to a louder block, falls by 20 % per tick otherwise.
class TMeterHold {
public:
    // `ticks` ticks with the last block's peak; returns the level to show (linear, 1.0 full
    // scale). Several ticks at once fall as far as one at a time would.
    double Tick(int16_t peak, int ticks = 1);
    double Level() const { return FLevel; }

private:
    double FLevel = 0;
};

// What the window's top band shows, and how often it is drawn.
struct TBandPace {
    bool Seen = true;       // the window can be seen (or has not been shown yet)
    bool ShownOnce = false; // the window has been shown (the splash's time is over)
    int QuietTicks = 0;     // ticks in a row at which the meter showed the same
    int AnimStep = 0;       // the recording indicator's frame
    TMeterHold Meter;
    int32_t ShownElapsed = 0; // the recording time shown, in half seconds, and its text
    QString ShownTimeText;
    bool WaitCursor = false; // the busy cursor is shown while a recording ends
};

enum TCommand {
    cmdNone,
    cmdPlay,
    cmdStop,
    cmdPause,
    cmdRecord,
    cmdMark,
    cmdPreviousMarker,
    cmdNextMarker
};

// A key as the desktop delivers it: Qt's key (which follows the layout and Shift), whether it
// came from the keypad, and the physical key's native scan code (X11 and Wayland: the xkb
// keycode; 0 where the platform gives none).
struct TKeyStroke {
    int Key = 0;
    bool Keypad = false;
    uint32_t ScanCode = 0;
};

// The command of a key; cmdNone for the others. As the original platform's virtual keys did,
// letters go by the layout, and the digit-row 0, the plus key and the period key by their place
// on the keyboard: the key right of 9, the key left of Backspace and the key left of the US
// slash, whatever a layout prints on them (AZERTY: à/0, =/+ and :/). M drops a marker: the
// letter where the layout has it, or, in a layout without Latin letters, the key that has it on a
// US keyboard. Page Up and Page Down go to the previous and the next marker of the file played.
TCommand CommandOfKey(const TKeyStroke& stroke);
namespace KeyPlace {
constexpr uint32_t Zero = 19, Plus = 21, Period = 60, M = 58; // xkb keycodes (evdev + 8)
}
