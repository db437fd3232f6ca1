// Field access on the EXIF record by tag: the size rules of reading and
// writing, presence counts, delete flags and the companion fields a write
// creates by itself.
#include <cstring>

#include "metadata/exif_record_internal.h"
#include "metadata/meta_mem_internal.h"
#include "metadata/meta_result_internal.h"
#include "zul/zul_metadata.h"

namespace zul::meta {
namespace {

// Reads and writes single fields of a full EXIF record, driven by a table row per tag. The row's
// access kind selects the size rule and tells whether the field lies in the record itself or
// behind an owned pointer. Each row also has a 16-bit presence count, where 0 means absent. A
// write is checked first, may then create a companion version field, stores the value and finally
// refreshes the count through MeUpdateTagLength. Reads consult the count before touching the
// field.
constexpr uint32_t kTagGpsVersionId = 0;
constexpr uint32_t kTagGpsAreaInformation = 28;
constexpr uint32_t kTagGainControl = 41991;
constexpr uint64_t kMaxCount = 0xFFFF;  // presence counts are 16-bit

bool IsFullRecord(const ExifInfo* info) { return info && info->dwKind == kRecordKindFull; }

// The row of a tag that field access reaches, or null.
const TagInfo* AccessibleRow(uint32_t tag) {
  // Rows with access kNone are treated like unknown tags here. MeSetDeleteTagFlag looks the row up
  // directly instead, so such rows can still be flagged.
  const TagInfo* row = FindFieldTag(tag);
  return row && row->access != Access::kNone ? row : nullptr;
}

// A null row is not writable, but a kNone row would pass, so callers hand in what AccessibleRow
// returned.
bool IsWritable(const TagInfo* row) { return row && row->access != Access::kReadOnly; }

size_t TextLength(const char* text) { return text ? std::strlen(text) : 0; }

// Writes a fixed companion field unless it is present already.
void WriteCompanion(ExifInfo* info, uint32_t tag, const MByte (&value)[4]) {
  const TagInfo* row = FindFieldTag(tag);
  // Leaves a version that is already present untouched, whatever its value.
  if (PresenceOf(info, row) != 0) return;
  std::memcpy(FieldOf<MByte>(info, row), value, sizeof value);
  // The copy alone would leave the field absent; this call gives it its count.
  MeUpdateTagLength(info, tag);
}

// Null data asks for the size, which is returned through size. With a buffer, size is the caller's
// input: fixed and byte fields want an exact match, text and arrays accept a larger buffer.
MRESULT ReadField(ExifInfo* info, const TagInfo* row, MVoid* data, MDWord* size) {
  switch (row->access) {
    case Access::kFixed:
    case Access::kReadOnly:
      if (!data) {
        *size = row->size;
        return kMeOk;
      }
      if (*size != row->size) return kMeErrParam;
      std::memcpy(data, FieldOf<MByte>(info, row), row->size);
      return kMeOk;
    case Access::kText: {
      const char* text = *FieldOf<char*>(info, row);
      // Includes the terminator: "abc" needs 4, so a buffer size of 3 is refused. Null and empty
      // text both give 1 and are reported below as size 0, with nothing copied.
      const size_t needed = TextLength(text) + 1;
      if (needed == 1) {
        *size = 0;
        return kMeOk;
      }
      if (!data) {
        *size = static_cast<MDWord>(needed);
        return kMeOk;
      }
      if (*size < needed) return kMeErrParam;
      std::memcpy(data, text, needed);
      return kMeOk;
    }
    case Access::kArray: {
      const MWord count = PresenceOf(info, row);
      if (count > 2) return kMeErrParam;  // at most two values can be read
      const MWord* values = *FieldOf<MWord*>(info, row);
      const MDWord needed = 2u * count;
      // A null pointer can go with a nonzero count, because clearing an array in WriteField keeps
      // the count.
      if (!values) {
        *size = 0;
        return kMeOk;
      }
      if (!data) {
        *size = needed;
        return kMeOk;
      }
      if (*size < needed) return kMeErrParam;
      std::memcpy(data, values, needed);
      return kMeOk;
    }
    case Access::kBytes: {
      const MByte* note = *FieldOf<MByte*>(info, row);
      // A missing block counts as 0 bytes whatever the presence count says, so the copy below
      // never reads through null.
      const MDWord count = note ? PresenceOf(info, row) : 0;
      if (!data) {
        *size = count;
        return kMeOk;
      }
      if (*size != count) return kMeErrParam;
      if (count) std::memcpy(data, note, count);
      return kMeOk;
    }
    case Access::kNone: break;
  }
  return kMeErrFormat;
}

// Checks a write before anything changes: 0 or 2.
MRESULT CheckWrite(const TagInfo* row, const MVoid* data, MLong size) {
  switch (row->access) {
    case Access::kFixed: return data && size == row->size ? kMeOk : kMeErrParam;
    case Access::kArray:
      // The count is the number of 16-bit values: 131071 bytes give 65535 and pass, 131072 give
      // 65536 and are refused. Null data or a size below 1 passes because it means clearing the
      // field.
      return data && size >= 1 && static_cast<uint64_t>(size) / 2 > kMaxCount ? kMeErrParam : kMeOk;
    case Access::kBytes:
      // Unlike text and arrays, byte fields refuse null data; they are cleared with a non-null
      // pointer and size 0.
      return data && size >= 0 && static_cast<uint64_t>(size) <= kMaxCount ? kMeOk : kMeErrParam;
    default: return kMeOk;
  }
}

// Replaces an owned block with a copy of `size` bytes plus `terminator`
// zero bytes; false (old value kept) when memory runs out.
bool ReplaceBlock(void** field, const MVoid* data, MLong size, int terminator) {
  auto* copy = static_cast<MByte*>(MetaAlloc(static_cast<uint64_t>(size) + terminator));
  if (!copy) return false;
  // Copying before the old block is freed also keeps this correct when data points into that old
  // block.
  std::memcpy(copy, data, static_cast<size_t>(size));
  if (terminator) copy[size] = 0;
  MetaFree(*field);
  *field = copy;
  return true;
}

MRESULT WriteField(ExifInfo* info, const TagInfo* row, const MVoid* data, MLong size) {
  // Points at the record's pointer member, so the block can be swapped. The text, array and byte
  // cases dereference it unchecked and rely on OwnsBlock being true for their rows.
  void** block = OwnsBlock(row) ? FieldOf<void*>(info, row) : nullptr;
  switch (row->access) {
    case Access::kFixed:
      std::memcpy(FieldOf<MByte>(info, row), data, row->size);
      return kMeOk;
    case Access::kText:
      // A zero byte is always added, so the caller's size need not include one.
      if (data && size >= 1) return ReplaceBlock(block, data, size, 1) ? kMeOk : kMeErrNoMemory;
      MetaFree(*block);
      *block = nullptr;
      return kMeOk;
    case Access::kArray:
      if (data && size >= 1) {
        if (!ReplaceBlock(block, data, size, 0)) return kMeErrNoMemory;
        // Six bytes make a count of 3. It is set only after the copy succeeded, so on lack of
        // memory the old values and count still match.
        PresenceOf(info, row) = static_cast<MWord>(size / 2);
        return kMeOk;
      }
      MetaFree(*block);  // the count stays as it was
      *block = nullptr;
      return kMeOk;
    case Access::kBytes:
      if (size >= 1) {
        if (!ReplaceBlock(block, data, size, 0)) return kMeErrNoMemory;
      } else {
        MetaFree(*block);
        *block = nullptr;
      }
      // Runs for clearing too, so size 0 makes the tag absent. CheckWrite has limited the size to
      // 65535, so the cast loses nothing.
      PresenceOf(info, row) = static_cast<MWord>(size);
      return kMeOk;
    default: return kMeErrFormat;
  }
}

}  // namespace
}  // namespace zul::meta

using namespace zul::meta;

ZUL_CAPI MBool MeIsTagHas(ExifInfo* pInfo, MDWord dwTag) {
  if (!IsFullRecord(pInfo)) return MFalse;
  const TagInfo* row = AccessibleRow(dwTag);
  // A tag the record does not hold reads as present, so that a get of it
  // reports "unsupported" rather than "absent".
  return row ? PresenceOf(pInfo, row) != 0 : MTrue;
}

ZUL_CAPI MRESULT MeGetExifFieldData(ExifInfo* pInfo, MDWord dwTag, MVoid* pData, MDWord* pdwSize) {
  if (!IsFullRecord(pInfo) || !pdwSize) return kMeErrParam;
  // Absence is decided first, so a supported tag with count 0 fails here even when the caller only
  // asks for the size.
  if (!MeIsTagHas(pInfo, dwTag)) return kMeErrTagAbsent;
  const TagInfo* row = AccessibleRow(dwTag);
  if (!row) return kMeErrFormat;
  return ReadField(pInfo, row, pData, pdwSize);
}

ZUL_CAPI MRESULT MeSetExifFieldData(ExifInfo* pInfo, MDWord dwTag, const MVoid* pData, MLong lSize) {
  if (!IsFullRecord(pInfo)) return kMeErrParam;
  const TagInfo* row = AccessibleRow(dwTag);
  if (!IsWritable(row)) return kMeErrFormat;
  // Must come before the companion step, so that a refused write leaves the record unchanged.
  MRESULT result = CheckWrite(row, pData, lSize);
  if (result != kMeOk) return result;
  // Writing a GPS position or area creates GPSVersionID 2.2.0.0, writing
  // InteropIndex creates InteropVersion "0100" (EXIF 2.2, 4.6.6 and 4.6.7).
  if ((dwTag >= 1 && dwTag <= 6) || dwTag == kTagGpsAreaInformation) {
    WriteCompanion(pInfo, kTagGpsVersionId, {2, 2, 0, 0});
  } else if (dwTag == ME_TAG_INTEROP_INDEX) {
    WriteCompanion(pInfo, ME_TAG_INTEROP_VERSION, {'0', '1', '0', '0'});
  }
  result = WriteField(pInfo, row, pData, lSize);
  // When memory runs out the field's count is not refreshed, but a companion created above
  // remains.
  if (result != kMeOk) return result;
  return MeUpdateTagLength(pInfo, dwTag);
}

ZUL_CAPI MRESULT MeSetDeleteTagFlag(ExifInfo* pInfo, MDWord dwTag, MDWord dwFlag) {
  if (!IsFullRecord(pInfo)) return kMeErrParam;
  const TagInfo* row = FindFieldTag(dwTag);
  // The flag is stored as given and neither the value nor its count changes. An unknown tag is
  // ignored and still returns success.
  if (row) pInfo->dwDeleteFlag[SlotOf(row)] = dwFlag;
  return kMeOk;
}

// Text is counted from the string itself, without its terminator. A fixed field gets a count
// chosen by tag alone, so calling this marks it present whatever bytes it holds.
ZUL_CAPI MRESULT MeUpdateTagLength(ExifInfo* pInfo, MDWord dwTag) {
  if (!IsFullRecord(pInfo)) return kMeErrParam;
  const TagInfo* row = AccessibleRow(dwTag);
  if (!IsWritable(row)) return kMeErrFormat;
  MWord& count = PresenceOf(pInfo, row);
  switch (row->access) {
    case Access::kText: count = SaturatedCount(TextLength(*FieldOf<char*>(pInfo, row))); break;
    case Access::kArray:
    case Access::kBytes: break;  // their writes set the count themselves
    default:
      switch (dwTag) {
        // These are the EXIF date and time tags: 19 characters as in "2024:01:31 12:00:00" plus
        // the terminator make 20.
        case 306:
        case 36867:
        case 36868: count = 20; break;
        case kTagGpsVersionId:
        case ME_TAG_INTEROP_VERSION: count = 4; break;
        // GPS latitude and longitude are each three rationals: degrees, minutes and seconds.
        case 2:
        case 4: count = 3; break;
        case 41492:
        case 41483:
        case 41493: count = 2; break;
        case 37382: count = 23; break;
        default: count = 1; break;
      }
  }
  return kMeOk;
}

// Every writable tag but GainControl and InteroperabilityVersion.
ZUL_CAPI MRESULT MeUpdateTagLengthAll(ExifInfo* pInfo) {
  if (!IsFullRecord(pInfo)) return kMeErrParam;
  for (int i = 0; i < kPresenceSlots; ++i) {
    const TagInfo& row = kTagTable[i];
    // These are the rows MeUpdateTagLength would refuse, so its result can be ignored below.
    if (row.access == Access::kNone || row.access == Access::kReadOnly) continue;
    // Fixed fields passed on below become present even if never written; these two keep the count
    // they had.
    if (row.field_tag == kTagGainControl || row.field_tag == ME_TAG_INTEROP_VERSION) continue;
    MeUpdateTagLength(pInfo, row.field_tag);
  }
  return kMeOk;
}
