// The EXIF object and the readers beside it on arbitrary bytes taken as a
// file: init and the extended trailer, every pseudo tag and every record
// tag read back, pseudo tags set from the input, both blocks locked twice
// and unlocked; the QZTK block found through the tail and parsed; the
// photo-fix packet read; the input as a block of tagged APP2 segments, and
// the input written as tagged segments and read back.
// Checked: the trailer init keeps what init read; the pseudo tags agree
// with each other; a locked block stays valid through a second lock and is
// whole segments (the trailer one a trailer); a locked block read again
// gives the record, thumbnail and payload back; readers restore the stream
// position; tagged segments give back what was written.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_platform_stream.h"
#include "metadata/exif_tags_internal.h"
#include "zul/zul_metadata.h"
#include "zul/zul_stream.h"

namespace {

using zulfuzz::Bytes;
using zulfuzz::Check;
using zulfuzz::Growable;

uint32_t BE16(const uint8_t* p) { return static_cast<uint32_t>(p[0]) << 8 | p[1]; }

// Whether `block` is whole JPEG segments (FF, marker, length) one after
// another, its first one an APP1 "Exif".
bool IsExifBlock(const MByte* block, MLong size) {
  if (size < 10 || block[0] != 0xFF || block[1] != 0xE1 || std::memcmp(block + 4, "Exif\0\0", 6) != 0) return false;
  for (MLong at = 0; at < size;) {
    if (size - at < 4 || block[at] != 0xFF || BE16(block + at + 2) < 2) return false;
    at += 2 + static_cast<MLong>(BE16(block + at + 2));
    if (at > size) return false;
  }
  return true;
}

// A pseudo field read whole: its size asked first, then the bytes.
Bytes Field(HMEXIF object, MDWord tag, MRESULT* result) {
  MDWord size = 0;
  *result = MExif_GetFieldData(object, tag, nullptr, &size);
  if (*result != 0 || size == 0) return Bytes();
  Bytes value(size);
  *result = MExif_GetFieldData(object, tag, value.data(), &size);
  Check(*result != 0 || size == value.size());
  return *result == 0 ? value : Bytes();
}

struct Held {
  MDWord present = 0;
  Bytes thumb;
  Bytes fpxr;
};

Held Contents(HMEXIF object) {
  Held held;
  MRESULT result = 0;
  const Bytes present = Field(object, ME_TAG_EXIF_PRESENT, &result);
  Check(result == 0 && present.size() == 4);
  std::memcpy(&held.present, present.data(), 4);
  Check(held.present <= 1);
  held.thumb = Field(object, ME_TAG_THUMBNAIL, &result);
  Check(held.thumb.size() <= 65535);
  held.fpxr = Field(object, ME_TAG_FPXR_DATA, &result);
  Check(Field(object, ME_TAG_FPXR_DATA_READ, &result) == held.fpxr);
  return held;
}

// Every pseudo tag from 0xFFFF00F2 to 0xFFFF00FA and every record tag.
void ReadEveryTag(HMEXIF object, const Held& held) {
  for (MDWord tag = ME_TAG_EXIF_PRESENT; tag <= ME_TAG_EXTENDED_LENGTH; ++tag) {
    MRESULT result = 0;
    Field(object, tag, &result);
  }
  MDWord wh[2] = {0, 0};
  MDWord size = sizeof wh;
  Check(MExif_GetFieldData(object, ME_TAG_THUMBNAIL_SIZE, wh, &size) == 0);
  if (held.thumb.empty()) Check(wh[0] == 0 && wh[1] == 0);
  MDWord small = 4;
  Check(MExif_GetFieldData(object, ME_TAG_THUMBNAIL_SIZE, wh, &small) == 2);
  // The trailer's data and its size say the same.
  MRESULT data_result = 0;
  const Bytes ext = Field(object, ME_TAG_EXTENDED_DATA, &data_result);
  MDWord ext_size = 0;
  size = 4;
  if (MExif_GetFieldData(object, ME_TAG_EXTENDED_LENGTH, &ext_size, &size) == 0) {
    Check(data_result == 0 && ext_size == ext.size());
  }
  for (const zul::meta::TagInfo& row : zul::meta::kTagTable) {
    MRESULT result = 0;
    Field(object, row.field_tag, &result);
    if (!held.present) Check(result == 5);
  }
}

// Locks the EXIF block twice (the first stays valid) and checks it is
// whole segments; with `reread`, the block put into a file of its own is
// read by a new object, which must hold what this one holds.
void LockAndReread(HMEXIF object, const Held& held, bool reread) {
  MByte* first = nullptr;
  MLong first_size = -1;
  const MRESULT locked = MExif_LockExifData(object, &first, &first_size);
  if (locked != 0) {
    MExif_UnLockExifData(object);
    return;
  }
  if (!held.present) {
    Check(first == nullptr && first_size == 0);
    return;
  }
  Check(IsExifBlock(first, first_size));
  const Bytes copy(first, first + first_size);
  MByte* second = nullptr;
  MLong second_size = 0;
  if (MExif_LockExifData(object, &second, &second_size) == 0) {
    Check(second != first && Bytes(second, second + second_size) == copy);
  }
  if (reread) {
    Bytes file = {0xFF, 0xD8};
    file.insert(file.end(), copy.begin(), copy.end());
    file.insert(file.end(), {0xFF, 0xD9});
    HMSTREAM stream = Growable(file);
    HMEXIF again = nullptr;
    Check(MExif_Create(nullptr, &again) == 0);
    Check(MExif_InitFromStream(again, stream) == 0);
    const Held back = Contents(again);
    Check(back.present == 1 && back.thumb == held.thumb && back.fpxr == held.fpxr);
    MExif_Destroy(again);
    MStreamClose(stream);
  }
  MExif_UnLockExifData(object);
}

void LockTrailer(HMEXIF object) {
  for (int i = 0; i < 2; ++i) {
    MByte* block = nullptr;
    MLong size = -1;
    if (MExif_LockExtExifData(object, &block, &size) != 0) continue;
    if (block == nullptr) {
      Check(size == 0);
      continue;
    }
    // A trailer: FF EA at the end, "VX", the length counting all but FF EA.
    Check(size >= 12 && block[size - 2] == 0xFF && block[size - 1] == 0xEA && block[size - 8] == 'V' &&
          block[size - 7] == 'X');
    const uint32_t length = BE16(block + size - 6) << 16 | BE16(block + size - 4);
    Check(length == static_cast<uint32_t>(size) - 2);
  }
  MExif_UnLockExtExifData(object);
}

// Pseudo tags set from the input: a thumbnail (the input's head), the
// FPXR payload, the trailer's data and a length taken from the input.
void SetFromInput(HMEXIF object, const Bytes& file) {
  const MLong head = static_cast<MLong>(file.size() < 70000 ? file.size() : 70000);
  const Held before = Contents(object);
  const MRESULT thumb = MExif_SetFieldData(object, ME_TAG_THUMBNAIL, file.data(), head);
  Held after = Contents(object);
  if (thumb == 0) {
    Check(after.thumb == Bytes(file.begin(), file.begin() + head));
  } else if (thumb == 2) {
    Check(head > 65535 && after.thumb == before.thumb);
  } else {
    Check(after.thumb.empty());
  }
  Check(MExif_SetFieldData(object, ME_TAG_THUMBNAIL_SIZE, file.data(), 8) == 3);
  Check(MExif_SetFieldData(object, ME_TAG_FPXR_DATA_READ, file.data(), head) == 3);
  const MLong payload = static_cast<MLong>(file.size() / 3);
  Check(MExif_SetFieldData(object, ME_TAG_FPXR_DATA, file.data(), payload) == 0);
  after = Contents(object);
  Check(after.fpxr == Bytes(file.begin(), file.begin() + payload));

  Check(MExif_SetFieldData(object, ME_TAG_EXTENDED_DATA, file.data() + payload, payload) == 0);
  MDWord n = 0;
  std::memcpy(&n, file.data(), file.size() < 4 ? file.size() : 4);
  const MRESULT length = MExif_SetFieldData(object, ME_TAG_EXTENDED_LENGTH, &n, 4);
  Check(length == (n <= static_cast<MDWord>(payload) ? 0 : 2));
  MDWord held = 0, size = 4;
  Check(MExif_GetFieldData(object, ME_TAG_EXTENDED_LENGTH, &held, &size) == 0);
  Check(held == (length == 0 ? n : static_cast<MDWord>(payload)));
}

void ReadMakerBlock(HMSTREAM stream) {
  MByte* block = nullptr;
  MLong size = 0;
  if (MeReadQZTKFormStream(stream, &block, &size) != 0) {
    Check(block == nullptr);
    return;
  }
  Check(block != nullptr && size >= 16 && size <= MStreamGetSize(stream));
  QZTKInfo* info = nullptr;
  if (MeCreateQZTKInfo(&info, block, size) == 0 && info != nullptr) {
    for (MDWord id : {4097u, 4098u}) {
      MDWord need = 0;
      Check(MeGetQZTKFieldData(info, id, nullptr, &need) == 0);
      Bytes value(need + 1);
      MDWord given = need;
      Check(MeGetQZTKFieldData(info, id, value.data(), &given) == 0);
      if (need > 0) {
        given = need - 1;
        Check(MeGetQZTKFieldData(info, id, value.data(), &given) == 2);
      }
    }
  }
  MeDestoryQZTKInfo(info);
  MeFreeExifData(block);
}

// The input as a block of tagged APP2 segments, for the id its last two
// bytes name; then the input written as tagged segments and read back.
void TaggedSegments(const Bytes& file) {
  const MWord id = static_cast<MWord>(file[file.size() - 1] | file[file.size() - 2] << 8);
  MByte* data = nullptr;
  MLong size = 0, total = 0;
  if (MeReadExifApp2(file.data(), static_cast<MLong>(file.size()), id, &data, &size, &total) == 0) {
    Check(data != nullptr && size > 0 && static_cast<size_t>(size) < file.size());
  } else {
    Check(data == nullptr && size == 0);
  }
  MeFreeExifData(data);

  const MLong padding = file[0];
  const MLong length = static_cast<MLong>(file.size());
  const MLong segments = (length + 65513) / 65514 + (padding + 65513) / 65514;
  Bytes out(static_cast<size_t>(22 * segments + length + padding), 0xA5);
  const Bytes untouched = out;
  Check(MeWriteExifApp2(out.data(), static_cast<MLong>(out.size()) - 1, id, file.data(), length, length + padding) == 2);
  Check(out == untouched);
  Check(MeWriteExifApp2(out.data(), static_cast<MLong>(out.size()), id, file.data(), length, length + padding) == 0);
  Check(MeReadExifApp2(out.data(), static_cast<MLong>(out.size()), id, &data, &size, &total) == 0);
  // Padding segments carry id 0: for that id their FF bytes follow.
  Bytes expected = file;
  if (id == 0) expected.insert(expected.end(), static_cast<size_t>(padding), 0xFF);
  Check(Bytes(data, data + size) == expected && total == length + padding);
  MeFreeExifData(data);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > (1u << 20)) return 0;
  const Bytes file(data, data + size);
  HMSTREAM stream = Growable(file);

  HMEXIF object = nullptr;
  Check(MExif_Create(nullptr, &object) == 0);
  Check(MExif_InitFromStream(object, stream) == 0);
  const Held held = Contents(object);
  MExif_InitExtExifFromStream(object, stream);
  const Held kept = Contents(object);
  Check(kept.present == held.present && kept.thumb == held.thumb && kept.fpxr == held.fpxr);
  ReadEveryTag(object, held);
  LockAndReread(object, held, true);
  LockTrailer(object);
  SetFromInput(object, file);
  const Held changed = Contents(object);
  ReadEveryTag(object, changed);
  LockAndReread(object, changed, false);
  LockTrailer(object);
  MExif_DeleteFieldData(object, 0x9209);  // Flash
  MByte* block = nullptr;
  MLong block_size = 0;
  MExif_LockExifData(object, &block, &block_size);
  // Destroy leaves a locked block to the caller.
  MExif_Destroy(object);
  MeFreeExifData(block);

  ReadMakerBlock(stream);
  PhotoFixInfo settings{};
  zulfuzz::ReadPhotoFix(stream, &settings);
  MStreamClose(stream);
  TaggedSegments(file);
  return 0;
}
