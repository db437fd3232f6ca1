// Buffered file streams and the operations that dispatch on a stream's kind.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/stream_internal.h"
#include "zul/zul_mem.h"
#include "zul/zul_string.h"

namespace zul {

// Taking the array by reference fixes the buffer size at compile time, so the capacity given to
// the conversion cannot differ from the real one. The only input refused is null.
bool NarrowPath(const MWChar* wide, char (&out)[kNarrowPathSize]) {
  if (wide == nullptr) return false;
  MWCharToChar(wide, out, kNarrowPathSize);
  return true;
}

namespace {

// An unknown mode opens for reading, which can neither create nor truncate a file. Read-update
// needs an existing file, while write-update creates or empties it.
const char* FopenMode(MWord mode) {
  switch (mode) {
    case STREAM_MODE_WRITE: return "wb";
    case STREAM_MODE_APPEND: return "ab";
    case STREAM_MODE_READ_UPDATE: return "rb+";
    case STREAM_MODE_WRITE_UPDATE: return "wb+";
    case STREAM_MODE_APPEND_UPDATE: return "ab+";
    default: return "rb";
  }
}

// Our origins 0, 1, 2 are begin, end, current.
int SystemWhence(MShort origin) {
  // Any value other than begin and current, not just the end origin, seeks from the end.
  switch (origin) {
    case STREAM_SEEK_BEGIN: return SEEK_SET;
    case STREAM_SEEK_CUR: return SEEK_CUR;
    default: return SEEK_END;
  }
}

// A 32-bit position, or -1 when the file's position does not fit.
MLong NarrowPosition(long position) {
  // Also passes on the -1 that ftell returns on failure.
  if (position < 0) return -1;
  // Where long is no wider than MLong the upper check is left out, since every position fits.
  if constexpr (sizeof(long) > sizeof(MLong)) {
    if (position > INT32_MAX) return -1;
  }
  return static_cast<MLong>(position);
}

// 128 KiB, the most a copy holds in memory whatever its length.
constexpr int32_t kCopyChunk = 131072;

}  // namespace
}  // namespace zul

using zul::BufferedFileStream;

ZUL_CAPI HMSTREAM MStreamOpenFromFileS(const MChar* szFileName, MWord wMode) {
  if (szFileName == nullptr) return nullptr;
  FILE* file = std::fopen(szFileName, zul::FopenMode(wMode));
  if (file == nullptr) return nullptr;
  // Zero-filled and as large as a memory stream record.
  void* record = MMemAlloc(nullptr, sizeof(zul::MemoryStream));
  if (record == nullptr) {
    // The caller gets no handle on this path, so nobody else could close the file.
    std::fclose(file);
    return nullptr;
  }
  std::memset(record, 0, sizeof(zul::MemoryStream));
  auto* s = static_cast<BufferedFileStream*>(record);
  s->head.kind = zul::kStreamKindFile;
  // Descriptor streams carry the same kind, so the flavour is what tells the two file records
  // apart.
  s->head.flavour = zul::kFileBuffered;
  s->file = file;
  return s;
}

ZUL_CAPI HMSTREAM MStreamOpenFromFileW(const MWChar* wszFileName, MWord wMode) {
  char path[zul::kNarrowPathSize];
  if (!zul::NarrowPath(wszFileName, path)) return nullptr;
  return MStreamOpenFromFileS(path, wMode);
}

ZUL_CAPI HMSTREAM MStreamFileCreateS(const MChar* szFileName) {
  return MStreamOpenFromFileS(szFileName, STREAM_MODE_WRITE);
}

ZUL_CAPI HMSTREAM MStreamFileCreateW(const MWChar* wszFileName) {
  return MStreamOpenFromFileW(wszFileName, STREAM_MODE_WRITE);
}

ZUL_CAPI MLong MStreamRead(HMSTREAM hStream, MVoid* pBuf, MLong lSize) {
  if (hStream == nullptr) return 0;
  // Memory streams branch off before the buffer and size checks, which apply to buffered files
  // only.
  if (zul::AsMemory(hStream) != nullptr) return VXStreamMemRead(hStream, pBuf, lSize);
  BufferedFileStream* s = zul::AsBufferedFile(hStream);
  if (s == nullptr || pBuf == nullptr || lSize <= 0) return 0;
  // A count below lSize means end of file or an error; the result does not say which.
  return static_cast<MLong>(std::fread(pBuf, 1, static_cast<size_t>(lSize), s->file));
}

ZUL_CAPI MLong MStreamWrite(HMSTREAM hStream, const MVoid* pBuf, MLong lSize) {
  if (hStream == nullptr) return 0;
  if (zul::AsMemory(hStream) != nullptr) return VXStreamMemWrite(hStream, pBuf, lSize);
  BufferedFileStream* s = zul::AsBufferedFile(hStream);
  if (s == nullptr || pBuf == nullptr || lSize <= 0) return 0;
  // The bytes may still sit in the stdio buffer, so a full count does not prove they reached the
  // disk. In the update modes C requires a flush or a seek between a write and a following read.
  return static_cast<MLong>(std::fwrite(pBuf, 1, static_cast<size_t>(lSize), s->file));
}

ZUL_CAPI MLong MStreamSeek(HMSTREAM hStream, MShort sOrigin, MLong lOffset) {
  if (hStream == nullptr) return 0;
  if (zul::AsMemory(hStream) != nullptr) return VXStreamMemSeek(hStream, sOrigin, lOffset);
  BufferedFileStream* s = zul::AsBufferedFile(hStream);
  if (s == nullptr) return 0;
  // Returns a status, not the new position; MStreamTell gives that.
  return std::fseek(s->file, lOffset, zul::SystemWhence(sOrigin)) == 0 ? 0 : -1;
}

ZUL_CAPI MLong MStreamTell(HMSTREAM hStream) {
  if (hStream == nullptr) return 0;
  if (zul::AsMemory(hStream) != nullptr) return VXStreamMemTell(hStream);
  BufferedFileStream* s = zul::AsBufferedFile(hStream);
  if (s == nullptr) return 0;
  return zul::NarrowPosition(std::ftell(s->file));
}

ZUL_CAPI MLong MStreamGetSize(HMSTREAM hStream) {
  if (hStream == nullptr) return 0;
  if (zul::AsMemory(hStream) != nullptr) return VXStreamMemGetSize(hStream);
  BufferedFileStream* s = zul::AsBufferedFile(hStream);
  if (s == nullptr) return 0;
  const long position = std::ftell(s->file);
  // Measures by seeking to the end and back: at position 10 of a 500-byte file it reads 500 there,
  // then returns to 10. The seek also writes out buffered data, so unflushed bytes are counted.
  // The old position must be known first, hence the check on it.
  if (position < 0 || std::fseek(s->file, 0, SEEK_END) != 0) return -1;
  const long size = std::ftell(s->file);
  std::fseek(s->file, position, SEEK_SET);
  return zul::NarrowPosition(size);
}

ZUL_CAPI MBool MStreamFlush(HMSTREAM hStream) {
  if (hStream == nullptr) return 0;
  // There is no stdio buffer behind a memory stream, so flushing succeeds at once.
  if (zul::AsMemory(hStream) != nullptr) return 1;
  BufferedFileStream* s = zul::AsBufferedFile(hStream);
  if (s == nullptr) return 0;
  return std::fflush(s->file) == 0 ? 1 : 0;
}

ZUL_CAPI MBool MStreamClose(HMSTREAM hStream) {
  if (hStream == nullptr) return 0;
  if (zul::AsMemory(hStream) != nullptr) return VXStreamMemClose(hStream);
  BufferedFileStream* s = zul::AsBufferedFile(hStream);
  if (s == nullptr) return 0;
  // fclose writes the remaining buffer, so 0 can mean lost data. The record is freed either way,
  // and the handle must not be used again.
  const bool closed = std::fclose(s->file) == 0;
  MMemFree(nullptr, s);
  return closed ? 1 : 0;
}

ZUL_CAPI MLong MStreamSetSize(HMSTREAM hStream, MLong lSize) {
  zul::MemoryStream* s = hStream ? zul::AsMemory(hStream) : nullptr;
  if (s == nullptr) return -1;
  // Can only shrink: with 100 bytes of data, a request for 40 gives 40, one for 500 leaves 100,
  // and -5 gives 0.
  const int32_t size = std::min<int32_t>(s->data_size, lSize);
  s->data_size = size > 0 ? size : 0;
  return s->data_size;
}

// Copies from the current position of each stream and leaves both advanced. The result is the
// number of bytes written, which is lower than lSize when the source ends early, and 0 when the
// buffer cannot be allocated.
ZUL_CAPI MLong MStreamCopy(HMSTREAM hSrc, HMSTREAM hDst, MLong lSize) {
  if (hSrc == nullptr || hDst == nullptr || lSize <= 0) return 0;
  auto* buffer = static_cast<uint8_t*>(MMemAlloc(nullptr, zul::kCopyChunk));
  if (buffer == nullptr) return 0;
  int64_t remaining = lSize;
  int64_t total = 0;
  while (remaining > 0) {
    // A copy of 300000 bytes asks for 131072, 131072 and then 37856.
    const MLong want = static_cast<MLong>(std::min<int64_t>(remaining, zul::kCopyChunk));
    const MLong got = MStreamRead(hSrc, buffer, want);
    // A short but positive read does not end the loop; only an empty or failed one does.
    if (got <= 0) break;
    const MLong put = MStreamWrite(hDst, buffer, got);
    if (put > 0) total += put;
    remaining -= got;
    // After a short write the source is already past bytes that the destination lacks, so going on
    // would leave a gap.
    if (put != got) break;
  }
  MMemFree(nullptr, buffer);
  return static_cast<MLong>(total);
}
