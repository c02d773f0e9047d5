// A small media control interpreter: carries out the MCI command strings the wave recorder sends, on one
// wave-audio device at a time, the way the operating system's mciSendString would answer them.
//
//   open "PATH" alias NAME    opens the wave file PATH (which must exist and hold a PCM header)
//   record NAME               records from the sound input in the format the file's header names
//   save NAME                 writes the header and the sound (what the file held plus what was recorded)
//   play NAME                 plays the sound through the default output
//   stop NAME / pause NAME / resume NAME
//   close NAME                stops and releases the device; unsaved sound is lost
//
// Recording uses QAudioSource in push mode; the input is the one whose id is PULSE_SOURCE or else the sound
// server's default source, when that can be learned, else Qt's default input. With no sound server or no
// input, "record" fails at once and the file stays as it was. Paths go through platform::local_path().
//
// The interpreter owns its device and closes it when destroyed. GUI thread only: recorded sound is taken
// in from the event loop, so it must run while recording.
#pragma once

#include <QString>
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
        kCannotSave,           // save: the file could not be written
    };

    Mci();
    ~Mci();
    Mci(const Mci&) = delete;
    Mci& operator=(const Mci&) = delete;

    // Carries out `command`. `reply` receives the reply text: the device id for "open", empty otherwise
    // and on every error.
    int send_string(const QString& command, QString& reply);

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

    std::unique_ptr<Device> device_;  // the open device, or nullptr
};

}  // namespace sound
