// The extended-data trailer: one data field behind the file's EOI, framed by
// a 12-byte trailer that ends the file with FF EA (data, a little-endian
// 16-bit value, the bytes 0 and 1, "VX", the big-endian length of data + 10,
// FF EA).
#include <cstring>

#include "metadata/byte_order_internal.h"
#include "metadata/meta_mem_internal.h"
#include "metadata/meta_result_internal.h"
#include "metadata/stream_edit_internal.h"
#include "platform/bounded_reader_internal.h"
#include "zul/zul_metadata.h"

// The record. `length` is the data size + 10 as the trailer states it; the
// data held may be longer than length − 10 says, never used beyond it.
struct __tag_ExtExifInfo {
  MByte marker[2];
  MDWord length;
  MByte signature[2];
  MByte first;   // created 1
  MByte second;  // created 0
  MWord value;   // created 1
  MByte* data;
  MDWord held;
};

namespace zul::meta {
namespace {

constexpr MDWord kFrame = 10;          // what the length counts besides the data
constexpr uint64_t kTrailerBytes = 12;  // the trailer behind the data
constexpr MDWord kMaxData = INT32_MAX - kTrailerBytes;

// A trailer's last 12 bytes in place: FF EA at the end, "VX" before the
// length, and 10 <= length <= `room` (the bytes before FF EA).
bool IsTrailer(const MByte* last12, uint64_t room) {
  const uint32_t length = GetBE32(last12 + 6);
  return last12[10] == 0xFF && last12[11] == 0xEA && last12[4] == 'V' && last12[5] == 'X' && length >= kFrame &&
         length <= room;
}

// Whether the file's last 20 bytes are a QZTK tail ("QZTK", header size 16).
bool IsQztkTail(const MByte* last20) {
  return std::memcmp(last20, "QZTK", 4) == 0 && last20[4] == 0 && last20[5] == 16;
}

ExtExifInfo* NewRecord() {
  auto* record = static_cast<ExtExifInfo*>(MetaAlloc(sizeof(ExtExifInfo), true));
  if (!record) return nullptr;
  record->marker[0] = 0xFF;
  record->marker[1] = 0xEA;
  record->length = kFrame;
  record->signature[0] = 'V';
  record->signature[1] = 'X';
  record->first = 1;
  record->second = 0;
  record->value = 1;
  return record;
}

MDWord DataLength(const ExtExifInfo* record) { return record->length - kFrame; }

// Reads the trailer at the end of `stream` into `record`.
ReadCause ReadTrailer(HMSTREAM stream, ExtExifInfo* record) {
  const MLong size = MStreamGetSize(stream);
  if (size < static_cast<MLong>(kTrailerBytes)) return size < 0 ? ReadCause::kSeekFailed : ReadCause::kNotFound;
  MByte last[kTrailerBytes];
  if (MStreamSeek(stream, STREAM_SEEK_BEGIN, size - static_cast<MLong>(kTrailerBytes)) != 0) {
    return ReadCause::kSeekFailed;
  }
  StreamSource source(stream, static_cast<uint64_t>(size) - kTrailerBytes);
  BoundedReader<StreamSource> reader(source, kTrailerBytes);
  if (!reader.Read(last, kTrailerBytes)) return reader.cause();
  if (last[10] != 0xFF || last[11] != 0xEA) return ReadCause::kNotFound;
  if (last[4] != 'V' || last[5] != 'X') return ReadCause::kBadSignature;
  if (!IsTrailer(last, static_cast<uint64_t>(size) - 2)) return ReadCause::kOffsetOutside;
  record->length = GetBE32(last + 6);
  record->value = static_cast<MWord>(GetLE16(last));
  record->second = last[2];
  record->first = last[3];
  const MDWord n = DataLength(record);
  if (n == 0) return ReadCause::kOk;
  // The data stands right before the trailer; 10 <= length <= size - 2
  // puts it inside the file.
  record->data = static_cast<MByte*>(MetaAlloc(n));
  if (!record->data) return ReadCause::kNoMemory;
  record->held = n;
  const uint64_t at = static_cast<uint64_t>(size) - kTrailerBytes - n;
  if (MStreamSeek(stream, STREAM_SEEK_BEGIN, static_cast<MLong>(at)) != 0) return ReadCause::kSeekFailed;
  StreamSource data_source(stream, at);
  BoundedReader<StreamSource> data_reader(data_source, n);
  return data_reader.Read(record->data, n) ? ReadCause::kOk : data_reader.cause();
}

// Where the new trailer goes: over the old one, or behind the EOI; 0 or the
// refusal's cause.
ReadCause FindTrailerPlace(HMSTREAM stream, uint64_t* start, uint64_t* old_length) {
  const MLong size = MStreamGetSize(stream);
  if (size < 2) return size < 0 ? ReadCause::kSeekFailed : ReadCause::kNotFound;
  const uint64_t file_size = static_cast<uint64_t>(size);
  const uint64_t tail = file_size < 20 ? file_size : 20;
  MByte last[20] = {0};
  if (MStreamSeek(stream, STREAM_SEEK_BEGIN, static_cast<MLong>(file_size - tail)) != 0) {
    return ReadCause::kSeekFailed;
  }
  StreamSource source(stream, file_size - tail);
  BoundedReader<StreamSource> reader(source, tail);
  if (!reader.Read(last, tail)) return reader.cause();
  const MByte* end = last + tail;
  // A QZTK tail also claims the file's end: a trailer put behind it would
  // hide it.
  if (tail == 20 && IsQztkTail(last)) return ReadCause::kNotFound;
  if (end[-2] == 0xFF && end[-1] == 0xD9) {
    *start = file_size;
    *old_length = 0;
    return ReadCause::kOk;
  }
  if (tail < kTrailerBytes || !IsTrailer(end - kTrailerBytes, file_size - 2)) return ReadCause::kNotFound;
  *old_length = uint64_t{GetBE32(end - 6)} + 2;
  *start = file_size - *old_length;
  return ReadCause::kOk;
}

}  // namespace
}  // namespace zul::meta

using namespace zul::meta;
using zul::ReadCause;

ZUL_CAPI MRESULT MeCreateExtExifInfo(ExtExifInfo** ppInfo) {
  if (!ppInfo) return kMeErrParam;
  *ppInfo = NewRecord();
  return *ppInfo ? kMeOk : kMeErrNoMemory;
}

ZUL_CAPI MVoid MeFreeExtExifInfo(ExtExifInfo* pInfo) {
  if (!pInfo) return;
  MetaFree(pInfo->data);
  MetaFree(pInfo);
}

ZUL_CAPI MRESULT MeGetExtExifInfo(HMSTREAM hStream, ExtExifInfo** ppInfo) {
  if (!ppInfo || !hStream) {
    if (ppInfo) *ppInfo = nullptr;
    return ResultOf(ReadCause::kBadArgument, Entry::kGetExtExifInfo);
  }
  *ppInfo = nullptr;
  ExtExifInfo* record = NewRecord();
  if (!record) return ResultOf(ReadCause::kNoMemory, Entry::kGetExtExifInfo);
  const ReadCause cause = ReadTrailer(hStream, record);
  if (cause != ReadCause::kOk) {
    MeFreeExtExifInfo(record);
    return ResultOf(cause, Entry::kGetExtExifInfo);
  }
  *ppInfo = record;
  return ResultOf(ReadCause::kOk, Entry::kGetExtExifInfo);
}

ZUL_CAPI MRESULT MeSetExtExifFieldData(ExtExifInfo* pInfo, MDWord dwTag, const MVoid* pData, MLong lSize) {
  if (!pInfo) return kMeErrParam;
  if (dwTag == ME_TAG_EXTENDED_DATA) {
    if (!pData || lSize == 0) {
      MetaFree(pInfo->data);
      pInfo->data = nullptr;
      pInfo->held = 0;
      pInfo->length = kFrame;
      return kMeOk;
    }
    if (lSize < 0 || static_cast<uint64_t>(lSize) > kMaxData) return kMeErrParam;
    auto* copy = static_cast<MByte*>(MetaAlloc(static_cast<uint64_t>(lSize)));
    if (!copy) return kMeErrNoMemory;
    std::memcpy(copy, pData, static_cast<size_t>(lSize));
    MetaFree(pInfo->data);
    pInfo->data = copy;
    pInfo->held = static_cast<MDWord>(lSize);
    pInfo->length = static_cast<MDWord>(lSize) + kFrame;
    return kMeOk;
  }
  if (dwTag == ME_TAG_EXTENDED_LENGTH) {
    // The length never falls below 10 nor promises more data than is held.
    if (!pData || lSize == 0) {
      pInfo->length = kFrame;
      return kMeOk;
    }
    if (lSize != 4) return kMeErrParam;
    MDWord n;
    std::memcpy(&n, pData, 4);
    if (n > pInfo->held) return kMeErrParam;
    pInfo->length = n + kFrame;
    return kMeOk;
  }
  return kMeOk;
}

ZUL_CAPI MRESULT MeGetExtExifFieldData(ExtExifInfo* pInfo, MDWord dwTag, MVoid* pData, MDWord* pdwSize) {
  if (!pInfo || !pdwSize) return kMeErrParam;
  const MDWord n = DataLength(pInfo);
  if (dwTag == ME_TAG_EXTENDED_DATA) {
    if (!pData) {
      *pdwSize = n;
      return kMeOk;
    }
    if (*pdwSize < n) return kMeErrParam;
    if (n) std::memcpy(pData, pInfo->data, n);
    return kMeOk;
  }
  if (dwTag == ME_TAG_EXTENDED_LENGTH) {
    if (!pData) {
      *pdwSize = 4;
      return kMeOk;
    }
    if (*pdwSize < 4) return kMeErrParam;
    std::memcpy(pData, &n, 4);
    return kMeOk;
  }
  return kMeOk;
}

ZUL_CAPI MRESULT MeMakeExtExifData(ExtExifInfo* pInfo, MByte** ppData, MLong* plSize) {
  if (!pInfo || !ppData || !plSize) return kMeErrParam;
  const MDWord n = DataLength(pInfo) < pInfo->held ? DataLength(pInfo) : pInfo->held;
  const uint64_t size = n + kTrailerBytes;
  auto* block = static_cast<MByte*>(MetaAlloc(size));
  if (!block) return kMeErrNoMemory;
  if (n) std::memcpy(block, pInfo->data, n);
  MByte* t = block + n;
  const MDWord length = n + kFrame;
  PutLE16(t, pInfo->value);
  t[2] = pInfo->second;
  t[3] = pInfo->first;
  t[4] = pInfo->signature[0];
  t[5] = pInfo->signature[1];
  PutBE32(t + 6, length);
  t[10] = pInfo->marker[0];
  t[11] = pInfo->marker[1];
  *ppData = block;
  *plSize = static_cast<MLong>(size);
  return kMeOk;
}

ZUL_CAPI MRESULT MeAddExtExifToJpegFile(HMSTREAM hStream, MByte* pData, MLong lSize) {
  // The block must be one trailer: FF EA at its end, "VX", length = size - 2.
  if (!hStream || !pData || lSize < static_cast<MLong>(kTrailerBytes) ||
      !IsTrailer(pData + lSize - kTrailerBytes, static_cast<uint64_t>(lSize) - 2) ||
      GetBE32(pData + lSize - 6) != static_cast<uint64_t>(lSize) - 2) {
    return ResultOf(ReadCause::kBadArgument, Entry::kAddExtExifToJpegFile);
  }
  uint64_t start = 0, old_length = 0;
  const ReadCause cause = FindTrailerPlace(hStream, &start, &old_length);
  if (cause != ReadCause::kOk) return ResultOf(cause, Entry::kAddExtExifToJpegFile);
  const uint64_t size = static_cast<uint64_t>(lSize);
  // A longer old trailer is filled with FF first, so the new one still ends
  // the file.
  const Piece pieces[] = {{nullptr, old_length > size ? old_length - size : 0}, {pData, size}};
  NoteReadCause(ReadCause::kOk);
  return ReplaceInStream(hStream, start, old_length, pieces, 2);
}
