// A song file that the station cannot read, for the tests of what it does then.
//
// Mode 000 keeps an ordinary user, as the station runs in a room, from reading a file; root reads it
// all the same (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH), and the tests may run as root. So for as long
// as an UnreadableFile lives, the thread that made it runs without those two capabilities: it meets
// the file as the station's ordinary user would, and the station checks a song's file on that thread
// (the user-interface thread). Capabilities belong to each thread: the others keep theirs, and a
// program started meanwhile (mpv) has its own from the start. The destructor gives back the thread's
// capabilities and the file's mode.
#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QFile>
#include <QString>
#include <utility>

namespace testsupport {

class UnreadableFile {
  public:
    explicit UnreadableFile(QString path) : path_(std::move(path)) {
        QFile::setPermissions(path_, QFileDevice::Permissions());
        header_.version = _LINUX_CAPABILITY_VERSION_3;
        header_.pid = 0;  // this thread
        if (syscall(SYS_capget, &header_, saved_) != 0) return;
        __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        lowered_ = syscall(SYS_capset, &header_, lowered) == 0;
    }
    ~UnreadableFile() {
        if (lowered_) syscall(SYS_capset, &header_, saved_);
        QFile::setPermissions(path_, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                         QFileDevice::ReadGroup | QFileDevice::ReadOther);
    }
    UnreadableFile(const UnreadableFile&) = delete;
    UnreadableFile& operator=(const UnreadableFile&) = delete;

    // Whether this thread indeed cannot open the file (and it is there).
    bool unreadable() const {
        QFile file(path_);
        return file.exists() && !file.open(QIODevice::ReadOnly);
    }

  private:
    QString path_;
    __user_cap_header_struct header_{};
    __user_cap_data_struct saved_[2]{};
    bool lowered_ = false;
};

}  // namespace testsupport
