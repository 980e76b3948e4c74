/*
 * Sends bytes to a descriptor through a 64 KiB buffer, and builds a WAV file on top of that.
 * Appended bytes wait in the buffer until flush(); positioned reads and writes, seeks and commit()
 * flush first, so the file is up to date before they touch it. The first error stays in errno_ and
 * turns later writes away. A WAV begins with a zeroed header, grows by its samples, and gets its
 * real header in finish(), which comes last because it also commits.
 */
#include "tools/replay/output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "script/script.h"

namespace replay {
using namespace script;
namespace {

constexpr size_t BUFFER_SIZE = size_t{64} << 10;

// Low byte first whatever the host's byte order: 44100 is 0xAC44, so in 4 bytes it gives 44 AC 00
// 00.
void putLE(char* out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The format chunk both forms share: PCM, 2 channels, 44100 frames a
// second, 4 bytes a frame, 16 bits a sample.
void putFormat(char* out) {
    // Fills 24 bytes, an 8-byte chunk head and 16 of body, so "data" follows at 12 + 24 = 36 in
    // the plain header and at 48 + 24 = 72 in the RF64 one.
    std::memcpy(out, "fmt ", 4);
    putLE(out + 4, 16, 4);
    putLE(out + 8, 1, 2);
    putLE(out + 10, 2, 2);
    putLE(out + 12, 44100, 4);
    putLE(out + 16, 44100 * 4, 4);
    putLE(out + 20, 4, 2);
    putLE(out + 22, 16, 2);
}

}  // namespace

Output::Output(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}

// abandon() has already closed a temporary file and set fd_ to -1; what is left to close is a
// special file opened in place. A descriptor passed to the constructor stays open.
Output::~Output() {
    abandon();
    if (owned_ && fd_ >= 0) ::close(fd_);
}

bool Output::create(const std::string& path) {
    name_ = path;
    struct stat info {};
    const bool special = ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode);
    if (special && S_ISDIR(info.st_mode)) {
        doing_ = "write";
        return failWith(EISDIR);
    }
    temporary_ = special ? "" : path + ".part";
    const std::string& opened = special ? path : temporary_;
    // Opened for reading too, because becomeRf64() reads back what was written.
    fd_ = ::open(opened.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        // Forgotten, so that abandon() does not unlink a file this object never opened.
        temporary_.clear();
        return failWith(errno);
    }
    owned_ = true;
    // The header is put right last, so the file must be one that can seek.
    if (::lseek(fd_, 0, SEEK_CUR) < 0) return failWith(errno);
    return true;
}

bool Output::failWith(int error) {
    // Zero in errno_ means no failure, so an error of 0 is kept as EIO.
    if (errno_ == 0) errno_ = error ? error : EIO;
    return false;
}

bool Output::write(const void* data, size_t size) {
    if (failed()) return false;
    // With 60000 bytes held, 10000 more would pass 65536, so the 60000 go out first.
    if (buffer_.size() + size > BUFFER_SIZE && !flush()) return false;
    if (size >= BUFFER_SIZE) {
        buffer_.insert(buffer_.end(), static_cast<const char*>(data),
                       static_cast<const char*>(data) + size);
        return flush();
    }
    buffer_.insert(buffer_.end(), static_cast<const char*>(data),
                   static_cast<const char*>(data) + size);
    return true;
}

bool Output::flush() {
    if (failed()) return false;
    size_t done = 0;
    while (done < buffer_.size()) {
        // A write may take only part of the bytes; the loop goes on from where it stopped.
        const ssize_t put = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return failWith(put < 0 ? errno : EIO);
        done += static_cast<size_t>(put);
    }
    buffer_.clear();
    return true;
}

bool Output::writeAt(uint64_t offset, const void* data, size_t size) {
    // A short WAV still has its zeroed header in the buffer; flushed after this write, it would
    // land on top of the finished one.
    if (!flush()) return false;
    size_t done = 0;
    while (done < size) {
        const ssize_t put = ::pwrite(fd_, static_cast<const char*>(data) + done, size - done,
                                     static_cast<off_t>(offset + done));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return failWith(put < 0 ? errno : EIO);
        done += static_cast<size_t>(put);
    }
    return true;
}

bool Output::readAt(uint64_t offset, void* data, size_t size) {
    if (!flush()) return false;
    size_t done = 0;
    while (done < size) {
        const ssize_t got = ::pread(fd_, static_cast<char*>(data) + done, size - done,
                                    static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        // Zero means the file ended before size bytes were read, which counts as a failure too.
        if (got <= 0) {
            doing_ = "read back";
            return failWith(got < 0 ? errno : EIO);
        }
        done += static_cast<size_t>(got);
    }
    return true;
}

bool Output::seekTo(uint64_t offset) {
    // Bytes still buffered belong at the old position.
    if (!flush()) return false;
    if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) return failWith(errno);
    return true;
}

bool Output::commit() {
    if (fd_ < 0) return failWith(EBADF);
    const bool flushed = flush();
    const int closed = ::close(fd_);
    // Cleared before any abandon() below, which would otherwise close the same number twice.
    fd_ = -1;
    if (!flushed) {
        abandon();
        return false;
    }
    // A close that fails may be the first news of a write the disk refused.
    if (closed != 0 && errno != EINTR) {
        failWith(errno);
        abandon();
        return false;
    }
    if (!temporary_.empty()) {
        if (::rename(temporary_.c_str(), name_.c_str()) != 0) {
            failWith(errno);
            abandon();
            return false;
        }
        // The file now has its final name, so the destructor must find nothing to remove.
        temporary_.clear();
    }
    return true;
}

void Output::abandon() {
    if (!temporary_.empty()) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        ::unlink(temporary_.c_str());
        temporary_.clear();
    }
}

std::string Output::message() const {
    return std::string("cannot ") + doing_ + " " + printable(name_, SIZE_MAX) + ": " +
           std::strerror(errno_);
}

bool WavWriter::create(const std::string& path) {
    if (!out_.create(path)) return false;
    // Room for the plain header, put right by finish().
    char header[PLAIN_HEADER] = {};
    return out_.write(header, sizeof header);
}

// count is of single samples, two for each stereo frame.
bool WavWriter::write(const int16_t* samples, size_t count) {
    const uint64_t size = uint64_t{count} * 2;
    // Decided before the block is written: data that exactly reaches the limit stays plain, one
    // byte more converts the file first.
    if (!rf64_ && dataBytes_ + size > limit_ && !becomeRf64()) return false;
    bytes_.resize(size);
    for (size_t i = 0; i < count; ++i) putLE(bytes_.data() + 2 * i, static_cast<uint16_t>(samples[i]), 2);
    if (!out_.write(bytes_.data(), bytes_.size())) return false;
    dataBytes_ += size;
    return true;
}

// The data written so far moves back by the 36 bytes of the ds64 chunk,
// last piece first so that nothing is overwritten before it is moved.
bool WavWriter::becomeRf64() {
    std::vector<char> piece(size_t{1} << 20);
    uint64_t left = dataBytes_;
    while (left > 0) {
        // With 2.5 MiB written, the pieces start at 1.5 MiB, 0.5 MiB and 0, the last being half a
        // MiB.
        const size_t size = static_cast<size_t>(std::min<uint64_t>(left, piece.size()));
        left -= size;
        if (!out_.readAt(PLAIN_HEADER + left, piece.data(), size) ||
            !out_.writeAt(RF64_HEADER + left, piece.data(), size))
            return false;
    }
    rf64_ = true;
    // The append position is still the old end; without this the next samples would overwrite the
    // last 36 bytes moved.
    return out_.seekTo(RF64_HEADER + dataBytes_);
}

bool WavWriter::finish() {
    if (rf64_) {
        char header[RF64_HEADER];
        std::memcpy(header, "RF64", 4);
        putLE(header + 4, 0xFFFFFFFFu, 4);  // the sizes are in ds64
        std::memcpy(header + 8, "WAVEds64", 8);
        putLE(header + 16, 28, 4);
        // The file's length less the 8 bytes of id and size: 72 + data here, 36 + data in the
        // plain header.
        putLE(header + 20, RF64_HEADER - 8 + dataBytes_, 8);  // RIFF size
        putLE(header + 28, dataBytes_, 8);                     // data size
        putLE(header + 36, dataBytes_ / 4, 8);                 // sample frames
        putLE(header + 44, 0, 4);                              // no table
        putFormat(header + 48);
        std::memcpy(header + 72, "data", 4);
        putLE(header + 76, 0xFFFFFFFFu, 4);
        if (!out_.writeAt(0, header, sizeof header)) return false;
    } else {
        char header[PLAIN_HEADER];
        std::memcpy(header, "RIFF", 4);
        putLE(header + 4, 36 + dataBytes_, 4);
        std::memcpy(header + 8, "WAVE", 4);
        putFormat(header + 12);
        std::memcpy(header + 36, "data", 4);
        putLE(header + 40, dataBytes_, 4);
        if (!out_.writeAt(0, header, sizeof header)) return false;
    }
    return out_.commit();
}

}  // namespace replay
