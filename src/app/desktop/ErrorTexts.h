#pragma once

#include <QString>

#include <cstdint>

// What the recorder tells its user when something fails: French, saying what happened and why
// in words a user can act on, with the engine's or the system's own text last, as a detail.

// The French reason for an engine or system error text ("No space left on device", "Failed to
// create DirectSound device: DSERR_NODRIVER", ...); empty when it is none of the known ones.
QString FrenchReason(const QString& engineText);

// A recording that could not start (and left no file).
QString StartFailedMessage(const QString& engineText);
// The same, because its file could not be made in `folder` (read-only, not ours, gone for good).
QString StartFailedInFolderMessage(const QString& folder, const QString& engineText);
// The recordings folder was gone when a recording started: it was made again, or the recording
// went to another folder instead (`fallback`).
QString RecordingsFolderStatus(const QString& folder, bool fallback);
// A recording that ended without the user; what was written is kept in `file`. An empty text:
// the input stopped delivering sound.
// A voice-activated recording that stopped by itself (or failed) while it waited for sound: it
// recorded nothing, and left no file.
QString StoppedWhileWaitingMessage(const QString& engineText);
QString RecordingStoppedMessage(const QString& engineText, const QString& file);
// A recording the user ended whose file could not be finished properly.
QString FinishFailedMessage(const QString& engineText, const QString& file);
// A recording whose end takes too long: the file is finished as soon as the disk answers.
QString EndStillPendingMessage(const QString& file);
// A recording ended because the disk was about to be full; its file, when anything was
// recorded (`kept`), is complete.
QString DiskAlmostFullMessage(const QString& file, bool kept);
// A recording that ended without the user and whose file was lost with its folder: nothing could
// be kept.
QString RecordingLostMessage(const QString& engineText);
// The file of the recording under way lost its name (its folder or the file deleted, the file
// moved into the Trash or away) and the recording goes on in `file`.
QString RecordingMovedMessage(const QString& file);
QString RecordingMovedStatus(const QString& file);
// A timed recording reached its time and `file` is finished; the time left of one under way
// ("hh:mm:ss").
QString TimedEndStatus(const QString& file);
QString TimeLeftStatus(const QString& left);
// A recording scheduled at `at` ("hh:mm" or "hh:mm:ss"), today or tomorrow, and one that was
// cancelled; one that did not start because a recording was under way then.
QString ScheduledStatus(const QString& at, bool tomorrow = false);
QString ScheduledStartSkippedMessage(const QString& at);
QString ScheduleCancelledStatus();
// Markers: the name of the `number`th of a recording; the status bar's news of one dropped at
// `at` ("hh:mm:ss"); why one was not (nothing recording, the recording holds `most` already).
QString MarkerName(int number);
QString MarkerStatus(const QString& name, const QString& at);
QString NoRecordingToMarkMessage();
QString MarkersFullMessage(int most);
// --record --for while a recording is under way (or its end pending): nothing was done.
QString LimitForRecordingUnderWayMessage();
// Audio left out of a recording because the disk did not keep up: `seconds` in all, in `times`
// stretches, the first at `at` ("hh:mm:ss" of the recording).
QString AudioLostMessage(double seconds, const QString& at, int times);
// The status bar's line about a loss; `ongoing`: it is still going on, since `at`.
QString AudioLossStatus(double seconds, const QString& at, bool ongoing);
// An error nothing else caught; the program goes on. The engine's texts known to get that far
// say what happened in French first.
QString UnexpectedErrorMessage(const QString& text);
// A click on the progress bar when the file to move in could not be opened for playing.
QString SeekFailedMessage(const QString& playerText);
// Playback whose stream the sound server dropped (a restart): it stopped where it was heard.
QString PlaybackLostMessage();

// A record command that started nothing while the last recording's end is still pending.
QString RecordWhileEndPendingMessage();
// A record command that started nothing, with no other message to say why.
QString NothingStartedMessage();
// Shown while the program waits, before it closes, for the end of a recording.
QString EndWaitNotice();
// The program closes without the end of the recording in `file`: writing it did not end within
// `seconds` seconds.
QString EndAbandonedMessage(const QString& file, int64_t seconds);
// The program ends without its window (the display went away); the recording in `file` was
// finished first.
QString AbruptEndMessage(const QString& file);
