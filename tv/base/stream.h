// Binary streams: a byte sequence read and written at a position, with a sticky status
// instead of exceptions. After the first failure Status holds its kind and ErrorInfo the
// system's error number; every later operation does nothing (a read gives zero bytes) until
// Reset. A caller may therefore run a whole sequence of reads and check Status once.
//
// TDosStream works on a regular file; anything else (a FIFO, a device, a folder) does not open
// (stInitError), and opening never waits. TMemoryStream reads bytes held in memory (tests,
// fuzzing).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tv {

// TStream::Status.
enum : int {
  stOk = 0,
  stError = -1,       // a positioning or size query failed
  stInitError = -2,   // the file could not be opened or created
  stReadError = -3,   // read past the end, or the system refused the read
  stWriteError = -4,  // the system refused the write, or the stream cannot be written
};

// TDosStream open modes.
enum : uint16_t {
  stCreate = 0x3C00,     // create or truncate, read and write
  stOpenRead = 0x3D00,   // existing file, read only
  stOpenWrite = 0x3D01,  // existing file, write only
  stOpen = 0x3D02,       // existing file, read and write
};

class TStream {
 public:
  virtual ~TStream() = default;

  // Reads exactly count bytes. A short read fills the rest of buf with zeros and sets
  // stReadError. True when the stream is still stOk afterwards.
  virtual bool Read(void* buf, size_t count) = 0;
  virtual bool Write(const void* buf, size_t count) = 0;
  virtual void Seek(int64_t pos) = 0;
  virtual int64_t GetPos() = 0;
  // The size in bytes, 0 when it cannot be known (Status then tells why).
  virtual int64_t GetSize() = 0;

  void Reset() {
    Status = stOk;
    ErrorInfo = 0;
  }

  int Status = stOk;
  int ErrorInfo = 0;

 protected:
  // Records the first failure only: later ones are consequences of it.
  void Error(int code, int info);
};

class TDosStream : public TStream {
 public:
  TDosStream(const std::string& fileName, uint16_t mode);
  ~TDosStream() override;
  TDosStream(const TDosStream&) = delete;
  TDosStream& operator=(const TDosStream&) = delete;

  bool Read(void* buf, size_t count) override;
  bool Write(const void* buf, size_t count) override;
  void Seek(int64_t pos) override;
  int64_t GetPos() override;
  int64_t GetSize() override;

 private:
  int Fd = -1;
};

// A read-only stream over a copy of some bytes.
class TMemoryStream : public TStream {
 public:
  explicit TMemoryStream(std::string bytes) : Bytes(std::move(bytes)) {}

  bool Read(void* buf, size_t count) override;
  bool Write(const void* buf, size_t count) override;
  void Seek(int64_t pos) override;
  int64_t GetPos() override;
  int64_t GetSize() override;

 private:
  std::string Bytes;
  int64_t Pos = 0;
};

}  // namespace tv
