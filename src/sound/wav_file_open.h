// The station's wave-file class: writes, reads and checks the 44-byte header of a PCM wave file, and drives
// the media control interface (MCI command strings under the alias "po") to record into, save, play, pause
// and close that file.
//
// The station holds one instance for the whole run (the shared `recorder`); the recording control uses it
// through sClose, sNew, sRecord ... sSave. Each instance owns its own command interpreter, so the alias "po"
// names one device per instance. GUI thread only: recorded sound arrives through the event loop.
//
// Paths are kept as given (Windows form allowed) and mapped through platform::local_path() for every file
// operation. Nothing here throws: a file that cannot be read or written leaves the error bits and check
// results saying so. The interpreter's answers are kept (mci_answer) for the recording control, which
// must tell the guests when a take cannot be written; the members themselves go on whatever they are.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>

#include "sound/mci.h"

namespace sound {

// The canonical RIFF/WAVE PCM header, as it lies in the first 44 bytes of the file (little-endian).
struct WaveHeader {
    static constexpr int kSize = 44;

    QByteArray riff_tag = QByteArray(4, '\0');  // "RIFF"
    int32_t riff_size = 0;                      // file length - 8
    QByteArray wave_tag = QByteArray(4, '\0');  // "WAVE"
    QByteArray fmt_tag = QByteArray(4, '\0');   // "fmt "
    int32_t fmt_size = 0;                       // 16 for PCM
    int16_t format_tag = 0;                     // 1 = PCM
    int16_t channels = 0;
    int32_t samples_per_sec = 0;
    int32_t bytes_per_sec = 0;
    int16_t block_align = 0;  // bytes per sample frame
    int16_t bits_per_sample = 0;
    QByteArray data_tag = QByteArray(4, '\0');  // "data"
    int32_t data_size = 0;                      // file length - 44

    // The header of a PCM file holding `data_size` bytes of sound.
    static WaveHeader pcm(int32_t samples_per_sec, int32_t bits_per_sample, int32_t channels,
                          int32_t data_size);

    // Reads the first 44 bytes of `input`; fields past the end of a shorter input read as zero.
    static WaveHeader from_bytes(const QByteArray& input);
    QByteArray to_bytes() const;  // exactly 44 bytes
};

class WavFileOpen {
  public:
    WavFileOpen() = default;
    ~WavFileOpen();  // sends "close po"
    WavFileOpen(const WavFileOpen&) = delete;
    WavFileOpen& operator=(const WavFileOpen&) = delete;

    // The header record's fields.
    QString sRiffFormatTag() const { return QString::fromLatin1(header_.riff_tag); }
    int32_t sfdataSize() const { return header_.riff_size; }
    QString sFormatTag() const { return QString::fromLatin1(header_.wave_tag); }
    QString sFormatName() const { return QString::fromLatin1(header_.fmt_tag); }
    int32_t sCsize() const { return header_.fmt_size; }
    int16_t sWavefmt() const { return header_.format_tag; }
    uint8_t sChannels() const { return static_cast<uint8_t>(header_.channels); }
    int32_t sSamplesPerSec() const { return header_.samples_per_sec; }
    // Changes the rate of an existing file that passed CheckPCM: bytes per second follow the rate (rounded
    // to the nearest whole number, halves to even), the header is rewritten and the sizes recomputed from
    // the file length. The sound data stays as it is, so it plays faster or slower. Ignored otherwise.
    void sSamplesPerSec(int32_t rate);
    int32_t sBytePerSec() const { return header_.bytes_per_sec; }
    uint8_t sBytePerSample() const { return static_cast<uint8_t>(header_.block_align); }
    uint8_t sBitsPerSample() const { return static_cast<uint8_t>(header_.bits_per_sample); }
    QString sData() const { return QString::fromLatin1(header_.data_tag); }
    int32_t sDataSize() const { return header_.data_size; }

    // Writes the header record over the first 44 bytes of the file (creating the file if it is missing).
    void WrHandle();

    QString sFile() const { return file_; }
    void sFile(const QString& path);                  // stores the path, then Initialize
    int32_t sFileSize() const { return file_size_; }  // file length as last measured
    double sPlayTime() const { return play_time_; }   // seconds of sound; 0 when bytes per second is 0

    // Header tests. Each failed test appends its message and a line feed to check_text(). Answers -1 (and
    // stores it in pcm_ok()) when none failed, else 0.
    int16_t CheckPCM();

    // Rewrites the two size fields, in the file and in the record, from the file's length.
    void cwHandle();

    // Resets play time, check text, check result, file size and error bits; then reads and checks the file,
    // or sets error bit 0 when it does not exist.
    void Initialize();

    // "檔案不存在" when bit 0 of `error_bits` is set, else an empty text.
    QString GetError(const uint8_t& error_bits) const;

    // Reads the header record, the file length and the play time from the file.
    void GetFileInfo();

    // Creates `path` anew as an empty PCM wave file (44-byte header) of the given format, replacing any file
    // of that name, then Initialize.
    void sNew(const QString& path, int32_t samples_per_sec, int32_t bits_per_sample, int32_t channels);

    void sPlay();    // "close po", open, "play po"
    void sStop();    // "stop po"
    void sPause();   // "pause po"
    void sResume();  // "resume po"
    void sRecord();  // reply buffer = 20 spaces; "close po", open, "record po"
    void sSave();    // "save po", "close po"
    void sClose();   // "close po"

    QString sErrorMessage() const { return mci_reply_; }  // the MCI reply buffer

    // Whether the take being recorded has had any sound from the input yet.
    bool sound_received() { return mci_.sound_received(); }

    // The interpreter's answer (Mci::Error) to the command that did the last member's work: "record po"
    // for sRecord, "save po" for sSave, the last command sent for the others.
    int mci_answer() const { return mci_answer_; }

    // Called, from the event loop, when a recording stops because its file can no longer be written (the
    // file then holds what was written, with a header to match).
    void set_failure_handler(std::function<void()> handler) { mci_.set_failure_handler(std::move(handler)); }

    // Results of the last Initialize / CheckPCM.
    int16_t pcm_ok() const { return pcm_ok_; }
    QString check_text() const { return check_text_; }
    uint8_t error_flags() const { return error_flags_; }

  private:
    bool CheckFile() const;            // an ordinary file of that name exists
    int send(const QString& command);  // answers the interpreter's answer, also kept in mci_answer_
    void send_open();

    WaveHeader header_;
    QString file_;  // path as given
    int32_t file_size_ = 0;
    double play_time_ = 0.0;
    int16_t pcm_ok_ = 0;       // -1 when the last CheckPCM passed
    QString check_text_;       // messages of the failed tests, each ending in "\n"
    uint8_t error_flags_ = 0;  // bit 0: the file does not exist
    QString mci_reply_;        // reply buffer; its length is the buffer size
    int mci_answer_ = Mci::kNoError;
    Mci mci_;
};

}  // namespace sound
