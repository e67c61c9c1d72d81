// Buffered reads and writes of an open file.
#include "filestream.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform.h"

namespace {

// Reads and writes go through a buffer of this size.
constexpr size_t kBufferSize = 1 << 16;

}  // namespace

FileStream::FileStream(PlatFile *file) : file_(file), buffer_(kBufferSize) {}

bool FileStream::Fill() {
  if (at_ < end_) return true;
  start_ += end_;
  at_ = end_ = 0;
  int64_t got = PlatReadFile(file_, buffer_.data(), buffer_.size());
  if (got <= 0) {
    failed_ = failed_ || got < 0;
    ended_ = ended_ || got == 0;
    return false;
  }
  end_ = static_cast<size_t>(got);
  return true;
}

size_t FileStream::Read(unsigned char *out, size_t size) {
  size_t done = 0;
  while (done < size) {
    // What the buffer would only pass on goes straight into out, as stdio
    // reads it: a BMP's pixels, for one.
    if (at_ == end_ && size - done >= buffer_.size()) {
      start_ += end_;
      at_ = end_ = 0;
      int64_t got = PlatReadFile(file_, out + done, size - done);
      if (got <= 0) {
        failed_ = failed_ || got < 0;
        ended_ = ended_ || got == 0;
        break;
      }
      start_ += got;
      done += static_cast<size_t>(got);
      continue;
    }
    if (!Fill()) break;
    size_t part = std::min(size - done, end_ - at_);
    memcpy(out + done, buffer_.data() + at_, part);
    at_ += part;
    done += part;
  }
  return done;
}

int FileStream::Next() {
  if (!Fill()) return -1;
  return buffer_[at_++];
}

bool FileStream::SkipPast(unsigned char value) {
  while (Fill()) {
    const unsigned char *from = buffer_.data() + at_;
    const void *found = memchr(from, value, end_ - at_);
    if (found != nullptr) {
      at_ += static_cast<const unsigned char *>(found) - from + 1;
      return true;
    }
    at_ = end_;
  }
  return false;
}

bool FileStream::Flush() {
  if (!failed_ && at_ > 0 && PlatWriteFile(file_, buffer_.data(), at_) != 0) {
    failed_ = true;
  }
  start_ += at_;
  at_ = 0;
  return !failed_;
}

bool FileStream::Write(const unsigned char *data, size_t size) {
  // Straight to the file, after what the buffer holds, when the buffer
  // would only pass it on.
  if (size >= buffer_.size()) {
    if (!Flush()) return false;
    if (PlatWriteFile(file_, data, size) != 0) failed_ = true;
    start_ += static_cast<int64_t>(size);
    return !failed_;
  }
  while (size > 0 && !failed_) {
    if (at_ == buffer_.size() && !Flush()) break;
    size_t part = std::min(size, buffer_.size() - at_);
    memcpy(buffer_.data() + at_, data, part);
    at_ += part;
    data += part;
    size -= part;
  }
  return !failed_;
}

int64_t FileStream::Tell() const { return start_ + static_cast<int64_t>(at_); }

bool FileStream::Seek(int64_t offset, int origin, bool writing) {
  if (writing && !Flush()) return false;
  int64_t target = offset;
  if (origin == SEEK_CUR) target += Tell();
  if (origin == SEEK_END) {
    target = PlatSeekFile(file_, offset, SEEK_END);
  } else if (!writing && target >= start_ &&
             target <= start_ + static_cast<int64_t>(end_)) {
    at_ = static_cast<size_t>(target - start_);
    return true;
  } else {
    target = PlatSeekFile(file_, target, SEEK_SET);
  }
  if (target < 0) return false;
  start_ = target;
  at_ = end_ = 0;
  return true;
}

std::string ReadFileStart(PlatFile *file, size_t limit) {
  std::string bytes;
  // Room for all of it at once: grown as it came, the string would hold up
  // to twice the bytes while it moves them (a BMP's, up to the byte limit).
  int64_t size = PlatSeekFile(file, 0, SEEK_END);
  if (size > 0) bytes.reserve(static_cast<size_t>(std::min<uint64_t>(limit, uint64_t(size))));
  if (PlatSeekFile(file, 0, SEEK_SET) != 0) return bytes;
  FileStream stream(file);
  unsigned char chunk[65536];
  size_t got;
  while (bytes.size() < limit &&
         (got = stream.Read(chunk, std::min(sizeof chunk, limit - bytes.size()))) > 0) {
    bytes.append(reinterpret_cast<char *>(chunk), got);
  }
  return bytes;
}
