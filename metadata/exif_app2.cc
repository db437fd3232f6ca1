// Tagged APP2 segments: a byte string spread over APP2 "FPXR" segments
// marked "VX" and a 16-bit id, optionally followed by segments of FF bytes
// that reserve room. Each segment: FF E2, the big-endian length (chunk + 20),
// "FPXR", 0 0, "VX", 0 0, the id (0 in padding), the total payload of the
// sequence (32-bit), the segment index (16-bit), the chunk. The numbers
// after the length are little-endian.
#include <cstring>

#include "metadata/byte_order_internal.h"
#include "metadata/meta_mem_internal.h"
#include "metadata/meta_result_internal.h"
#include "metadata/segment_walker_internal.h"
#include "platform/bounded_reader_internal.h"
#include "zul/zul_metadata.h"

namespace zul::meta {
namespace {

constexpr uint64_t kChunk = 65514;      // the most one segment carries
constexpr uint64_t kHeaderBytes = 22;   // marker to index
constexpr uint64_t kCountedHeader = 20;  // what the length counts besides the chunk

uint64_t Segments(uint64_t bytes) { return (bytes + kChunk - 1) / kChunk; }

// Writes the segments of `size` bytes (FF bytes when `data` is null) from
// `*index` on; returns the end.
MByte* WriteRun(MByte* out, const MByte* data, uint64_t size, uint32_t id, uint32_t total, uint32_t* index) {
  for (uint64_t done = 0; done < size; done += kChunk, ++*index) {
    const uint64_t chunk = size - done < kChunk ? size - done : kChunk;
    std::memset(out, 0, kHeaderBytes);
    out[0] = 0xFF;
    out[1] = kMarkerAPP2;
    PutBE16(out + 2, static_cast<uint32_t>(chunk + kCountedHeader));
    std::memcpy(out + 4, "FPXR", 4);
    out[10] = 'V';
    out[11] = 'X';
    PutLE16(out + 14, id);
    PutLE32(out + 16, total);
    PutLE16(out + 20, *index);
    if (data) {
      std::memcpy(out + kHeaderBytes, data + done, static_cast<size_t>(chunk));
    } else {
      std::memset(out + kHeaderBytes, 0xFF, static_cast<size_t>(chunk));
    }
    out += kHeaderBytes + chunk;
  }
  return out;
}

// One APP2 segment's tag fields: its id and total; false when it is not a
// tagged FPXR segment (L < 20 or no "FPXR").
bool ReadTag(BoundedReader<BlockSource>& payload, uint32_t* id, uint32_t* total) {
  static constexpr char kFpxr[] = {'F', 'P', 'X', 'R'};
  if (payload.remaining() < kCountedHeader - 2 || !TakeSignature(payload, kFpxr)) return false;
  MByte tag[14];  // 0 0 "VX" 0 0, id, total, index
  if (!payload.Read(tag, sizeof tag)) return false;
  *id = GetLE16(tag + 6);
  *total = GetLE32(tag + 8);
  return true;  // the index is not needed: chunks go in block order
}

// Walks the block's segments, summing (pass 1) or copying (pass 2) the
// chunks of the tagged segments with `id`.
ReadCause Walk(const MByte* block, uint64_t size, uint32_t id, MByte* out, uint64_t* sum, uint32_t* total) {
  BlockSource source(block, size);
  SegmentWalker<BlockSource> walker(source, size);
  *sum = 0;
  while (source.Position() < size) {
    Segment segment;
    if (!walker.Next(&segment)) return walker.cause();
    BoundedReader<BlockSource> payload = walker.Payload(segment);
    if (!payload.ok()) return payload.cause();
    if (segment.marker == kMarkerAPP2) {
      uint32_t segment_id = 0, segment_total = 0;
      if (!ReadTag(payload, &segment_id, &segment_total)) return ReadCause::kBadSignature;
      if (segment_id == id) {
        const uint64_t chunk = payload.remaining();
        if (out && !payload.Read(out + *sum, chunk)) return payload.cause();
        *sum += chunk;
        *total = segment_total;
      }
    }
    if (!payload.SkipRest()) return payload.cause();
  }
  return ReadCause::kOk;
}

}  // namespace
}  // namespace zul::meta

using namespace zul::meta;
using zul::ReadCause;

ZUL_CAPI MRESULT MeWriteExifApp2(MByte* pDst, MLong lCapacity, MWord wId, const MByte* pData, MLong lDataSize,
                                 MLong lTotalSize) {
  if (lDataSize < 0 || (lDataSize > 0 && !pData)) return kMeErrParam;
  const uint64_t data = static_cast<uint64_t>(lDataSize);
  const uint64_t padding = lTotalSize > lDataSize ? static_cast<uint64_t>(lTotalSize) - data : 0;
  const uint64_t segments = Segments(data) + Segments(padding);
  if (segments == 0) return kMeOk;
  // The destination must hold every segment, checked before a byte is
  // written.
  if (!pDst || lCapacity < 0 || kHeaderBytes * segments + data + padding > static_cast<uint64_t>(lCapacity) ||
      segments > 0xFFFF) {
    return kMeErrParam;
  }
  const auto total = static_cast<uint32_t>(data + padding);
  uint32_t index = 0;
  MByte* out = WriteRun(pDst, pData, data, wId, total, &index);
  WriteRun(out, nullptr, padding, 0, total, &index);
  return kMeOk;
}

ZUL_CAPI MRESULT MeReadExifApp2(const MByte* pBlock, MLong lSize, MWord wId, MByte** ppData, MLong* plDataSize,
                                MLong* plTotalSize) {
  if (!ppData || !plDataSize || !plTotalSize) return ResultOf(ReadCause::kBadArgument, Entry::kReadExifApp2);
  *ppData = nullptr;
  *plDataSize = 0;
  *plTotalSize = 0;
  if (!pBlock || lSize <= 0) return ResultOf(ReadCause::kBadArgument, Entry::kReadExifApp2);
  const uint64_t size = static_cast<uint64_t>(lSize);
  uint64_t sum = 0;
  uint32_t total = 0;
  ReadCause cause = Walk(pBlock, size, wId, nullptr, &sum, &total);
  if (cause == ReadCause::kOk && sum == 0) cause = ReadCause::kNotFound;
  if (cause != ReadCause::kOk) return ResultOf(cause, Entry::kReadExifApp2);
  auto* data = static_cast<MByte*>(MetaAlloc(sum, true));
  if (!data) return ResultOf(ReadCause::kNoMemory, Entry::kReadExifApp2);
  Walk(pBlock, size, wId, data, &sum, &total);
  *ppData = data;
  *plDataSize = static_cast<MLong>(sum);
  *plTotalSize = static_cast<MLong>(total);
  return ResultOf(ReadCause::kOk, Entry::kReadExifApp2);
}
