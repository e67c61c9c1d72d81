// Buffered reads and writes of a file the program holds open, for
// FreeImage's codecs (pictureio.h) and the format modules' readers (bmp.h,
// jpeg.h). Only moves bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct PlatFile;

// A buffered view of an open file, made at its start, for reading or for
// writing, never both. FreeImage's codecs ask for a few bytes at a time, and
// so do the format modules' readers; a read or write at least as large as
// the buffer goes straight through, as stdio's do.
class FileStream {
 public:
  explicit FileStream(PlatFile *file);

  // Up to size bytes into out; fewer at the end of the data or on a read
  // error (failed() then tells which).
  size_t Read(unsigned char *out, size_t size);
  // The next byte, or -1 at the end of the data.
  int Next();
  // Reads on up to and with the next byte of value. False when the data
  // ends first.
  bool SkipPast(unsigned char value);

  // False once any write failed; the writes are checked in Flush.
  bool Write(const unsigned char *data, size_t size);
  // Writes what the buffer holds. False once any write failed.
  bool Flush();

  int64_t Tell() const;
  // Within the bytes read already, only the buffer's position moves.
  bool Seek(int64_t offset, int origin, bool writing);

  // A read or write failed: not the end of the data.
  bool failed() const { return failed_; }
  // A read asked for bytes beyond the end of the file.
  bool ended() const { return ended_; }

 private:
  PlatFile *file_;
  std::vector<unsigned char> buffer_;
  int64_t start_ = 0;  // the file position of buffer_[0]
  size_t at_ = 0;      // the stream's position within the buffer
  size_t end_ = 0;     // read: the bytes in the buffer
  bool failed_ = false;
  bool ended_ = false;

  // Read: false when the buffer is read through and no more bytes come.
  bool Fill();
};

// Up to limit bytes from the start of file.
std::string ReadFileStart(PlatFile *file, size_t limit);
