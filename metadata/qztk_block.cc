// The QZTK maker block: a table of two opaque fields (ids 4097 and 4098)
// appended behind a JPEG file's end and found again through the 20-byte
// tail that closes the file (the block's 16-byte header, then the distance
// from the block start to the file's end, little-endian).
//
// Block: "QZTK", header size 16, version 01 01, entry count c, six zero
// bytes, c entries of {id, size, offset from the block start} and the data.
// Whatever a file or block claims is checked before it is used: the tail's
// distance must leave room for a header and lie inside the file, and the
// block the entries describe must fit between its start and the tail, so a
// size that wraps or reaches past the file never drives an allocation.
#include <algorithm>
#include <cstring>

#include "metadata/byte_order_internal.h"
#include "metadata/meta_mem_internal.h"
#include "metadata/meta_result_internal.h"
#include "metadata/stream_edit_internal.h"
#include "zul/zul_metadata.h"

namespace zul::meta {
namespace {

constexpr uint32_t kHeaderSize = 16;
constexpr uint32_t kEntrySize = 12;
constexpr uint32_t kTailSize = 20;
constexpr uint32_t kInlineMax = 4;  // fields this small are counted, not stored
constexpr MDWord kField4097 = 4097;
constexpr MDWord kField4098 = 4098;

bool IsHeader(const uint8_t* p) { return std::memcmp(p, "QZTK", 4) == 0 && GetLE16(p + 4) == kHeaderSize; }
bool IsVersion11(const uint8_t* p) { return p[6] == 1 && p[7] == 1; }

// The record's field for an id, or null for any other id.
struct Field {
  MByte** data;
  MDWord* size;
};
Field FieldOf(QZTKInfo* info, MDWord id) {
  if (id == kField4097) return {&info->p4097, &info->n4097};
  if (id == kField4098) return {&info->p4098, &info->n4098};
  return {nullptr, nullptr};
}

ReadCause ReadAt(HMSTREAM stream, uint64_t position, void* out, uint64_t size) {
  StreamSource source(stream, 0);
  const ReadCause seek = source.SeekTo(position);
  return seek != ReadCause::kOk ? seek : source.Read(out, size);
}

// The block a file's tail points to: its start and the bytes it may take
// (up to the tail). kNotFound without a valid tail.
struct Located {
  uint64_t start = 0;
  uint64_t bound = 0;
};

ReadCause FindByTail(HMSTREAM stream, uint64_t file_size, Located* at) {
  if (file_size <= kTailSize) return ReadCause::kNotFound;
  uint8_t tail[kTailSize];
  const ReadCause read = ReadAt(stream, file_size - kTailSize, tail, kTailSize);
  if (read != ReadCause::kOk) return read;
  const uint32_t distance = GetLE32(tail + kHeaderSize);
  if (!IsHeader(tail) || distance < kHeaderSize + kTailSize || distance >= file_size) return ReadCause::kNotFound;
  at->start = file_size - distance;
  at->bound = distance - kTailSize;
  return ReadCause::kOk;
}

// The size of the block at `at` from its header and entries: 16 plus
// 12 + size per entry, in 64 bits, inside the bound.
ReadCause MeasureBlock(HMSTREAM stream, const Located& at, uint64_t* size) {
  uint8_t header[kHeaderSize];
  const ReadCause read = ReadAt(stream, at.start, header, kHeaderSize);
  if (read != ReadCause::kOk) return read;
  if (!IsHeader(header)) return ReadCause::kBadSignature;
  *size = kHeaderSize;
  const uint32_t count = GetLE16(header + 8);
  if (!IsVersion11(header) || count == 0) return ReadCause::kOk;
  if (kHeaderSize + uint64_t{count} * kEntrySize > at.bound) return ReadCause::kLengthMismatch;
  StreamSource source(stream, at.start + kHeaderSize);
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t entry[kEntrySize];
    const ReadCause c = source.Read(entry, kEntrySize);
    if (c != ReadCause::kOk) return c;
    *size += kEntrySize + uint64_t{GetLE32(entry + 4)};
  }
  return *size <= at.bound ? ReadCause::kOk : ReadCause::kLengthMismatch;
}

MRESULT Result(ReadCause cause, Entry entry) { return ResultOf(cause, entry); }

void ClearRecord(QZTKInfo* info) {
  MetaFree(info->p4097);
  MetaFree(info->p4098);
  *info = QZTKInfo{};
}

}  // namespace
}  // namespace zul::meta

using namespace zul;
using namespace zul::meta;

ZUL_CAPI MRESULT MeCreateQZTKInfo(QZTKInfo** ppInfo, const MByte* pBlock, MLong lSize) {
  if (ppInfo == nullptr) return kMeErrParam;
  auto* info = static_cast<QZTKInfo*>(MetaAlloc(sizeof(QZTKInfo), true));
  *ppInfo = info;
  if (info == nullptr) return kMeErrNoMemory;
  if (pBlock == nullptr || lSize <= static_cast<MLong>(kHeaderSize)) return kMeOk;
  if (!IsHeader(pBlock)) return kMeErrParam;
  if (!IsVersion11(pBlock)) return kMeOk;
  const uint64_t size = static_cast<uint64_t>(lSize);
  const uint32_t count = GetLE16(pBlock + 8);
  if (kHeaderSize + uint64_t{count} * kEntrySize > size) return kMeErrParam;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* entry = pBlock + kHeaderSize + i * kEntrySize;
    const Field field = FieldOf(info, GetLE32(entry));
    const uint32_t field_size = GetLE32(entry + 4);
    const uint32_t offset = GetLE32(entry + 8);
    // An entry whose data would leave the block is not taken.
    if (field.data == nullptr || field_size <= kInlineMax || offset > size || field_size > size - offset) continue;
    auto* copy = static_cast<MByte*>(MetaAlloc(field_size));
    if (copy == nullptr) {
      MeDestoryQZTKInfo(info);
      *ppInfo = nullptr;
      return kMeErrNoMemory;
    }
    std::memcpy(copy, pBlock + offset, field_size);
    MetaFree(*field.data);
    *field.data = copy;
    *field.size = field_size;
  }
  return kMeOk;
}

ZUL_CAPI MRESULT MeDestoryQZTKInfo(QZTKInfo* pInfo) {
  if (pInfo == nullptr) return kMeOk;
  ClearRecord(pInfo);
  MetaFree(pInfo);
  return kMeOk;
}

ZUL_CAPI MRESULT MeSetQZTKFieldData(QZTKInfo* pInfo, MDWord dwId, const MVoid* pData, MLong lSize) {
  if (pInfo == nullptr) return kMeErrParam;
  const Field field = FieldOf(pInfo, dwId);
  if (field.data == nullptr) return kMeOk;
  MByte* copy = nullptr;
  if (pData != nullptr && lSize >= 1) {
    copy = static_cast<MByte*>(MetaAlloc(static_cast<uint64_t>(lSize)));
    if (copy == nullptr) return kMeErrNoMemory;
    std::memcpy(copy, pData, static_cast<size_t>(lSize));
  }
  MetaFree(*field.data);
  *field.data = copy;
  *field.size = copy != nullptr ? static_cast<MDWord>(lSize) : 0;
  return kMeOk;
}

ZUL_CAPI MRESULT MeGetQZTKFieldData(QZTKInfo* pInfo, MDWord dwId, MVoid* pData, MDWord* pdwSize) {
  if (pInfo == nullptr) return kMeErrParam;
  const Field field = FieldOf(pInfo, dwId);
  if (field.data == nullptr) return kMeOk;
  if (pData == nullptr) {
    if (pdwSize != nullptr) *pdwSize = *field.size;
    return kMeOk;
  }
  if (pdwSize != nullptr && *pdwSize < *field.size) return kMeErrParam;
  if (*field.size > 0) std::memcpy(pData, *field.data, *field.size);
  if (pdwSize != nullptr && dwId == kField4097) *pdwSize = *field.size;
  return kMeOk;
}

ZUL_CAPI MRESULT MeMakeQZTKData(QZTKInfo* pInfo, MByte** ppData, MLong* plSize) {
  if (pInfo == nullptr || ppData == nullptr || plSize == nullptr) return kMeErrParam;
  *ppData = nullptr;
  *plSize = 0;
  const Field fields[] = {FieldOf(pInfo, kField4097), FieldOf(pInfo, kField4098)};
  const MDWord ids[] = {kField4097, kField4098};
  uint32_t count = 0;
  uint64_t data_size = 0;
  for (const Field& f : fields) {
    if (*f.data == nullptr || *f.size == 0) continue;
    ++count;
    if (*f.size > kInlineMax) data_size += *f.size;
  }
  const uint64_t size = kHeaderSize + uint64_t{count} * kEntrySize + data_size;
  auto* block = static_cast<MByte*>(MetaAlloc(size, true));
  if (block == nullptr) return kMeErrNoMemory;
  std::memcpy(block, "QZTK", 4);
  PutLE16(block + 4, kHeaderSize);
  block[6] = 1;
  block[7] = 1;
  PutLE16(block + 8, count);
  uint8_t* entry = block + kHeaderSize;
  uint64_t offset = kHeaderSize + uint64_t{count} * kEntrySize;
  for (int i = 0; i < 2; ++i) {
    const Field& f = fields[i];
    if (*f.data == nullptr || *f.size <= kInlineMax) continue;
    PutLE32(entry, ids[i]);
    PutLE32(entry + 4, *f.size);
    PutLE32(entry + 8, static_cast<uint32_t>(offset));
    std::memcpy(block + offset, *f.data, *f.size);
    entry += kEntrySize;
    offset += *f.size;
  }
  *ppData = block;
  *plSize = static_cast<MLong>(size);
  return kMeOk;
}

ZUL_CAPI MRESULT MeReadQZTKFormStream(HMSTREAM hStream, MByte** ppData, MLong* plSize) {
  if (hStream == nullptr || ppData == nullptr || plSize == nullptr) return Result(ReadCause::kBadArgument, Entry::kReadQztk);
  const MLong file_size = MStreamGetSize(hStream);
  if (file_size < 0) return Result(ReadCause::kShortRead, Entry::kReadQztk);
  Located at;
  ReadCause cause = ReadCause::kOk;
  if (*ppData == nullptr) {
    cause = FindByTail(hStream, static_cast<uint64_t>(file_size), &at);
  } else {
    // A given block pointer asks for the block at the stream's start.
    at.bound = static_cast<uint64_t>(file_size);
  }
  uint64_t size = 0;
  if (cause == ReadCause::kOk) cause = MeasureBlock(hStream, at, &size);
  if (cause != ReadCause::kOk) return Result(cause, Entry::kReadQztk);
  auto* block = static_cast<MByte*>(MetaAlloc(size));
  if (block == nullptr) return Result(ReadCause::kNoMemory, Entry::kReadQztk);
  cause = ReadAt(hStream, at.start, block, size);
  if (cause != ReadCause::kOk) {
    MetaFree(block);
    return Result(cause, Entry::kReadQztk);
  }
  *ppData = block;
  *plSize = static_cast<MLong>(size);
  return Result(ReadCause::kOk, Entry::kReadQztk);
}

ZUL_CAPI MRESULT MeAddedQZTKTOStream(HMSTREAM hStream, const MByte* pData, MLong lSize) {
  if (hStream == nullptr || pData == nullptr || lSize <= static_cast<MLong>(kHeaderSize) || !IsHeader(pData) ||
      kHeaderSize + uint64_t{GetLE16(pData + 8)} * kEntrySize > static_cast<uint64_t>(lSize)) {
    return Result(ReadCause::kBadArgument, Entry::kAddQztk);
  }
  const MLong signed_size = MStreamGetSize(hStream);
  if (signed_size < 0) return Result(ReadCause::kShortRead, Entry::kAddQztk);
  const uint64_t file_size = static_cast<uint64_t>(signed_size);
  // An old block is overwritten only when its tail and its header check;
  // otherwise the new block goes behind everything the file holds.
  uint64_t position = file_size;
  Located at;
  ReadCause cause = FindByTail(hStream, file_size, &at);
  if (cause == ReadCause::kOk) {
    uint8_t header[kHeaderSize];
    cause = ReadAt(hStream, at.start, header, kHeaderSize);
    if (cause == ReadCause::kOk && IsHeader(header)) position = at.start;
  }
  if (cause != ReadCause::kOk && cause != ReadCause::kNotFound) return Result(cause, Entry::kAddQztk);
  NoteReadCause(ReadCause::kOk);

  const uint64_t size = static_cast<uint64_t>(lSize);
  const uint64_t old_length = file_size - position;
  // The old file's bytes behind the new block: when they can hold the tail
  // the file keeps its size, zeros filling the gap.
  const uint64_t behind = old_length > size ? old_length - size : 0;
  const uint64_t gap = behind >= kTailSize ? behind - kTailSize : 0;
  uint8_t tail[kTailSize];
  std::memcpy(tail, pData, kHeaderSize);
  PutLE32(tail + kHeaderSize, static_cast<uint32_t>(size + gap + kTailSize));
  MByte* zeros = nullptr;
  if (gap > 0) {
    zeros = static_cast<MByte*>(MetaAlloc(gap, true));
    if (zeros == nullptr) return kMeErrNoMemory;
  }
  const Piece pieces[] = {{pData, size}, {zeros, gap}, {tail, kTailSize}};
  const MRESULT result = ReplaceInStream(hStream, position, old_length, pieces, 3);
  MetaFree(zeros);
  return result;
}
