// Streams over 64-bit file descriptors.
#ifndef _LARGEFILE64_SOURCE
#define _LARGEFILE64_SOURCE 1
#endif
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdint>

#include "platform/stream_internal.h"
#include "zul/zul_file.h"
#include "zul/zul_mem.h"

#ifndef O_LARGEFILE
// Where the platform has no such flag, 0 leaves the open flags unchanged.
#define O_LARGEFILE 0
#endif

namespace zul {
namespace {

// Gives each mode the meaning it has for the buffered streams: only the write modes truncate, and
// read-update does not create a missing file.
int OpenFlags(MWord mode) {
  switch (mode) {
    case STREAM_MODE_WRITE: return O_WRONLY | O_CREAT | O_TRUNC;
    case STREAM_MODE_APPEND: return O_WRONLY | O_CREAT | O_APPEND;
    case STREAM_MODE_READ_UPDATE: return O_RDWR;
    case STREAM_MODE_WRITE_UPDATE: return O_RDWR | O_CREAT | O_TRUNC;
    case STREAM_MODE_APPEND_UPDATE: return O_RDWR | O_CREAT | O_APPEND;
    default: return O_RDONLY;
  }
}

int SystemWhence(MShort origin) {
  switch (origin) {
    case STREAM_SEEK_BEGIN: return SEEK_SET;
    case STREAM_SEEK_CUR: return SEEK_CUR;
    default: return SEEK_END;
  }
}

}  // namespace
}  // namespace zul

using zul::DescriptorFileStream;

ZUL_CAPI HMSTREAM MStreamOpenFromFile64S(const MChar* szFileName, MWord wMode) {
  if (szFileName == nullptr) return nullptr;
  // New files get read and write for everyone, masked by the umask, as
  // fopen gives them.
  const int fd = open(szFileName, zul::OpenFlags(wMode) | O_LARGEFILE, 0666);
  if (fd < 0) return nullptr;
  // O_APPEND moves to the end only at each write, and a fresh descriptor starts at 0. Seeking now
  // makes MStreamTell64 report the end before the first write too.
  if (wMode == STREAM_MODE_APPEND || wMode == STREAM_MODE_APPEND_UPDATE) lseek64(fd, 0, SEEK_END);
  auto* s = static_cast<DescriptorFileStream*>(MMemAlloc(nullptr, sizeof(DescriptorFileStream)));
  if (s == nullptr) {
    // Without a record nothing would hold the descriptor, and it would leak.
    close(fd);
    return nullptr;
  }
  s->head.kind = zul::kStreamKindFile;
  s->head.flavour = zul::kFileDescriptor;
  s->fd = fd;
  // Taken after the open, so a file truncated by its mode starts at 0. The value is -1 if the path
  // cannot be examined.
  s->recorded_size = MStreamFileGetSize64S(szFileName);
  return s;
}

ZUL_CAPI HMSTREAM MStreamOpenFromFile64W(const MWChar* wszFileName, MWord wMode) {
  char path[zul::kNarrowPathSize];
  if (!zul::NarrowPath(wszFileName, path)) return nullptr;
  return MStreamOpenFromFile64S(path, wMode);
}

ZUL_CAPI MLong MStreamRead64(HMSTREAM hStream, MVoid* pBuf, MLong lSize) {
  if (hStream == nullptr) return -1;
  DescriptorFileStream* s = zul::AsDescriptorFile(hStream);
  if (s == nullptr) return 0;
  // Must come before the cast, which would turn a negative size into a huge one.
  if (lSize < 0) return -1;
  // Unbuffered, one system call per request: 0 is end of file, -1 an error, and a positive count
  // may be less than lSize.
  return static_cast<MLong>(read(s->fd, pBuf, static_cast<size_t>(lSize)));
}

ZUL_CAPI MLong MStreamWrite64(HMSTREAM hStream, const MVoid* pBuf, MLong lSize) {
  if (hStream == nullptr) return -1;
  DescriptorFileStream* s = zul::AsDescriptorFile(hStream);
  if (s == nullptr) return 0;
  if (lSize < 0) return -1;
  const ssize_t written = write(s->fd, pBuf, static_cast<size_t>(lSize));
  if (written < 0) return -1;
  // The position after the write is where the bytes really ended, also for a
  // descriptor opened to append.
  const int64_t end = lseek64(s->fd, 0, SEEK_CUR);
  // The size only grows. With 100 recorded, writing 30 bytes at 20 ends at 50 and leaves 100,
  // while writing 30 at 90 ends at 120 and records 120.
  if (end > s->recorded_size) s->recorded_size = end;
  return static_cast<MLong>(written);
}

ZUL_CAPI MLong MStreamSeek64(HMSTREAM hStream, MShort sOrigin, MInt64 llOffset) {
  if (hStream == nullptr) return -1;
  DescriptorFileStream* s = zul::AsDescriptorFile(hStream);
  if (s == nullptr) return 0;
  // The new position may not fit MLong, so only success or failure is returned; MStreamTell64
  // gives the position in 64 bits.
  return lseek64(s->fd, llOffset, zul::SystemWhence(sOrigin)) == -1 ? -1 : 0;
}

ZUL_CAPI MInt64 MStreamTell64(HMSTREAM hStream) {
  if (hStream == nullptr) return -1;
  DescriptorFileStream* s = zul::AsDescriptorFile(hStream);
  if (s == nullptr) return 0;
  return lseek64(s->fd, 0, SEEK_CUR);
}

ZUL_CAPI MInt64 MStreamGetSize64(HMSTREAM hStream) {
  if (hStream == nullptr) return -1;
  DescriptorFileStream* s = zul::AsDescriptorFile(hStream);
  if (s == nullptr) return 0;
  // Answers from the record without a system call, so growth or truncation of the file by other
  // means does not show.
  return s->recorded_size;
}

ZUL_CAPI MBool MStreamClose64(HMSTREAM hStream) {
  if (hStream == nullptr) return 0;
  if (zul::AsMemory(hStream) != nullptr) return MStreamClose(hStream);
  DescriptorFileStream* s = zul::AsDescriptorFile(hStream);
  if (s == nullptr) return 0;
  // The record is released even when close reports an error, so the handle is dead after either
  // result.
  const bool closed = close(s->fd) == 0;
  MMemFree(nullptr, s);
  return closed ? 1 : 0;
}
