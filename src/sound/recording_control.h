// The recording control: when a recording of the guests' singing ends, stays or is thrown away.
//
// A recording runs alongside the song at the head of the queue and ends when the player's media leaves
// the playing state: it is then saved and stays in the recordings folder. The actions that stop or pause
// a song on purpose (skip, pause, sing again, the "/" hot key) note recording_on before they act and
// throw the saved recording away afterwards. Closing the player saves it.
//
// The one recorder of the run lives here, made on first use. All on the user-interface thread.
#pragma once

#include <QDateTime>
#include <QString>
#include <functional>

namespace sound {

class WavFileOpen;

// The recorder in use for the whole run.
WavFileOpen& recorder();

// Releases the recorder (at the end of the run, while the application object still exists).
void release_recorder();

// A new play state of the player's media: any state but 3 (playing) ends a recording in progress,
// saving it.
void recording_end(int new_state);

// After an action that stopped or paused the song: if a recording was in progress before it
// (`was_recording`), deletes its file (read-only files are not forced).
void discard_recording(bool was_recording);

// The player closes: a recording in progress is saved and stays.
void close_recording();

// Called whenever recording_on changes (the mixer panel updates its record button).
void set_recording_listener(std::function<void()> listener);

// The full path of a recording started at `start` of the song labelled `label`: the recordings folder,
// the start as "yyyyMMddhhmm", the label without blanks at either end, ".wav". Characters that file
// names may not hold (? : / \ * " < > |) are replaced by "_", so the recording is never lost to a name
// the file system refuses.
QString recording_file_name(const QString& record_path, const QDateTime& start, const QString& label);

}  // namespace sound
