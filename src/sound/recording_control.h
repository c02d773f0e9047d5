// The recording control: when a recording of the guests' singing starts, ends, stays or is thrown away,
// and what it is called.
//
// A recording runs alongside the song at the head of the queue and ends when the player's media leaves
// the playing state: it is then saved and stays in the recordings folder. The actions that stop or pause
// a song on purpose (skip, pause, sing again, the "/" hot key) note recording_on() before they act and
// throw the saved recording away afterwards. Closing the player saves it.
//
// A take with nothing to record from is not kept either: when the station has no sound input (only a
// monitor source, or no sound server), or no sound arrives in the first two seconds of the take, the
// take stops, its file is deleted and no_microphone() says so until the next take starts.
//
// A take that cannot be written is never shown as recording: one that cannot start leaves recording_on()
// off, and one whose file can no longer be written mid-song (the disk is full, the folder is gone) stops
// there, keeping what was written. Either way take_failed() says so until the next take starts, and the
// mixer panel shows it.
//
// The player owns its RecordingControl and hands it to the windows over it (the control strip, the mixer
// panel); the recorder lives in it, made at the first take. All on the user-interface thread.
#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>

namespace platform {
class FileSystem;
}

namespace sound {

class WavFileOpen;

// How long after its start a take must have had sound from the input: two seconds of singing, and the
// time a sound server takes to hand over what it recorded (PulseAudio's sources deliver in blocks).
inline constexpr int kFirstSoundMs = 3000;

class RecordingControl : public QObject {
    Q_OBJECT
  public:
    explicit RecordingControl(QObject* parent = nullptr);
    ~RecordingControl() override;

    // The singing is being recorded, into record_file(). The mixer panel turns it on once the song has
    // restarted with a take that started.
    bool recording_on() const { return recording_on_; }
    void set_recording_on(bool on);

    // The full path of the recording in progress, or of the last one.
    const QString& record_file() const { return record_file_; }
    void set_record_file(const QString& file) { record_file_ = file; }

    // The recorder, made on first use.
    WavFileOpen& recorder();

    // Makes `file` a new empty wave file of the station's format (44100 Hz, 16 bits, 2 channels) and
    // records into it. False when the take cannot be written (the file cannot be made or opened):
    // take_failed() then says so; and false when there is no sound input to record from: the file is
    // deleted and no_microphone() says so. The caller sets recording_on once the song has restarted.
    bool start_recording(const QString& file);

    // The last take could not be written, from its start or from some point on; cleared when a take
    // starts and when the player closes.
    bool take_failed() const { return failed_; }

    // The last take found no microphone: no sound input, or no sound in its first two seconds. Cleared
    // as take_failed() is.
    bool no_microphone() const { return microphone_missing_; }

    // A new play state of the player's media: any state but 3 (playing) ends a recording in progress,
    // saving it.
    void recording_end(int new_state);

    // After an action that stopped or paused the song: if a recording was in progress before it
    // (`was_recording`), deletes its file (read-only files are not forced).
    void discard_recording(bool was_recording);

    // The player closes: a recording in progress is saved and stays.
    void close_recording();

  signals:
    // recording_on() or take_failed() changed (the mixer panel updates its record button).
    void state_changed();

  private:
    // The take has nothing to record from: it stops and its file goes, so that no silent recording lists.
    void drop_take_without_sound(const QString& file);
    // The recorder could no longer write the take: it stopped, and the file holds what was written.
    void take_stopped_writing();

    bool recording_on_ = false;
    QString record_file_;
    bool failed_ = false;
    bool microphone_missing_ = false;
    std::unique_ptr<WavFileOpen> recorder_;
    // Fires kFirstSoundMs after a take starts to see whether any sound came; stopped when the take ends.
    QTimer first_sound_check_;
};

// The full path of take `take` (1 for the first of its name) started at `start` of the song labelled
// `label`: the recordings folder, the start as "yyyyMMddhhmm", the label without blanks at either end,
// " (take)" from the second take on, ".wav". Characters that file names may not hold (? : / \ * " < > |)
// are replaced by "_", and a name longer than the file system holds (255 bytes in the encoding of file
// names) has its title and singer cut, never the start, so the recording is never lost to a name the
// file system refuses.
QString recording_file_name(const QString& record_path, const QDateTime& start, const QString& label,
                            int take = 1);

// The first recording_file_name from take 1 on that names no file yet, so a new take never replaces a
// kept one (two takes of a song in one minute).
QString free_recording_file_name(const QString& record_path, const QDateTime& start, const QString& label);

// The step a saved recording on an NTFS drive goes through: it is moved into the program's working folder
// and copied back, which leaves it with a fresh directory entry that Windows' file listing shows at once.
// The working copy is deleted only once the copy back holds the same bytes; otherwise the recording is
// moved back to its own name (or, if even that fails, stays in the working folder). True when the
// recording was refreshed.
bool refresh_directory_entry(const platform::FileSystem& fso, const QString& file);

}  // namespace sound
