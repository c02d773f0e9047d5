// A small media control interpreter: carries out the MCI command strings the wave recorder sends, on one
// wave-audio device at a time, the way the operating system's mciSendString would answer them.
//
//   open "PATH" alias NAME    opens the wave file PATH (which must exist and hold a PCM header)
//   record NAME               records from the sound input in the format the file's header names
//   save NAME                 makes the file the header and the sound it holds (what it held plus what was
//                             recorded), and puts it on the disk
//   play NAME                 plays the file's sound through the default output
//   stop NAME / pause NAME / resume NAME
//   close NAME                stops and releases the device
//
// A take is never held in memory: recorded sound goes into the file as it arrives, after the sound the
// file held, and each piece written is followed by a header whose sizes agree with it, so a process that
// dies mid-take leaves a valid wave file of what was recorded. The file is put on the disk at least every
// two seconds. What lay in the file past the sound its header claimed goes at the first "record" or
// "save". When the file can no longer be written (the disk is full, the file or its folder is gone), the
// recording stops, the file is cut back to the whole sample frames written with a header to match, and the
// failure handler is called from the event loop; "save" answers kCannotSave from then on.
//
// Recording uses QAudioSource in push mode; the input is the one whose id is PULSE_SOURCE or else the sound
// server's default source, when that can be learned, else Qt's default input. With no sound server or no
// input, "record" fails at once and the file stays as it was. Paths go through platform::local_path().
//
// The interpreter owns its device and closes it when destroyed. GUI thread only: recorded sound is taken
// in from the event loop, so it must run while recording.
#pragma once

#include <QAudioDevice>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace sound {

class Mci {
  public:
    // Answers of send_string: 0 is success.
    enum Error : int {
        kNoError = 0,
        kUnrecognizedCommand,  // not one of the commands above, or malformed
        kUnknownAlias,         // no open device has that alias
        kAliasInUse,           // open while a device is open (one at a time)
        kFileNotFound,         // open: no such file, or the file system refuses the path
        kInvalidFile,          // open: not a PCM wave file with a usable format
        kNoInputDevice,        // record: no sound server, no input, or the input refused the format
        kNoOutputDevice,       // play: no sound server, no output, or the output refused the format
        kCannotSave,           // record, save: the file could not be written
    };

    Mci();
    ~Mci();
    Mci(const Mci&) = delete;
    Mci& operator=(const Mci&) = delete;

    // Carries out `command`. `reply` receives the reply text: the device id for "open", empty otherwise
    // and on every error.
    int send_string(const QString& command, QString& reply);

    // Whether the open device has taken in any recorded sound since it last began recording (what the
    // input holds now included).
    bool sound_received();

    // Called, from the event loop, when a recording stops because its file could not be written.
    void set_failure_handler(std::function<void()> handler) { failure_handler_ = std::move(handler); }

  private:
    struct Device;

    int open(const QString& path, const QString& alias, QString& reply);
    int record();
    int save();
    int play();
    int stop();
    int pause();
    int resume();
    int close();
    void recording_failed();  // queued by the device when a write fails

    std::unique_ptr<Device> device_;  // the open device, or nullptr
    std::function<void()> failure_handler_;
    QObject calls_;  // context of the queued failure calls: they go with the interpreter
};

// The input the recorder records from: PULSE_SOURCE, else the sound server's default source.
QAudioDevice recording_input();

}  // namespace sound
