// The replay tool's outputs. Every write is checked, and the first failure
// is kept with its cause, so that no output is ever lost without a word.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace replay {

// One output through one descriptor, buffered.
class Output {
public:
    Output() = default;
    // A descriptor already open, such as standard output; `name` is how
    // messages call it.
    Output(int fd, std::string name);
    ~Output();  // a temporary file not committed is removed
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    // A file written as PATH.part and renamed to PATH by commit(), so that a
    // reader never meets half of one. A device or other special file already
    // at PATH (/dev/null, say) is written in place: renaming over it would
    // replace it. False, with message() saying why, when it cannot be opened.
    bool create(const std::string& path);

    bool write(const void* data, size_t size);
    bool write(const std::string& text) { return write(text.data(), text.size()); }
    bool flush();
    // Writes at an offset without moving the end that write() appends at.
    bool writeAt(uint64_t offset, const void* data, size_t size);
    bool readAt(uint64_t offset, void* data, size_t size);
    // Where write() appends from now on.
    bool seekTo(uint64_t offset);
    // Flushes, closes, and renames a temporary file to its name.
    bool commit();
    // Removes a temporary file without renaming it.
    void abandon();

    bool failed() const { return errno_ != 0; }
    // Marks the output failed for a cause found outside it; the first cause
    // is the one kept.
    bool failWith(int error);
    const std::string& name() const { return name_; }
    // "cannot write NAME: WHY"
    std::string message() const;

private:
    int fd_ = -1;
    bool owned_ = false;  // opened by create(), closed by commit() or the destructor
    std::string name_;
    std::string temporary_;  // empty when written in place
    std::vector<char> buffer_;
    int errno_ = 0;
    const char* doing_ = "write";
};

// A 44.1 kHz 16-bit stereo WAV file, written as the sound is mixed. A plain
// RIFF header counts its data in 32 bits; a file whose data would pass what
// it can describe becomes RF64, the 64-bit form (a ds64 chunk holds the
// sizes), rather than carry a header that lies. Below the limit the file is
// a plain 44-byte-header WAV.
class WavWriter {
public:
    // The most data a plain header describes: its RIFF size, 36 + data,
    // must fit in 32 bits.
    static constexpr uint64_t RIFF_DATA_LIMIT = 0xFFFFFFFFull - 36;
    static constexpr uint32_t PLAIN_HEADER = 44, RF64_HEADER = 80;

    explicit WavWriter(uint64_t riffDataLimit = RIFF_DATA_LIMIT) : limit_(riffDataLimit) {}
    bool create(const std::string& path);
    // Interleaved stereo samples.
    bool write(const int16_t* samples, size_t count);
    // Puts the sizes into the header and renames the file to its name.
    bool finish();
    void abandon() { out_.abandon(); }

    bool failed() const { return out_.failed(); }
    std::string message() const { return out_.message(); }
    uint64_t dataBytes() const { return dataBytes_; }

private:
    bool becomeRf64();
    Output out_;
    uint64_t limit_;
    uint64_t dataBytes_ = 0;
    bool rf64_ = false;
    std::vector<char> bytes_;
};

}  // namespace replay
