/*
 * Builds EXIF records in memory and turns them into the writer's bytes, so that tests need no
 * input file. A record starts blank, is filled by the setters and goes to Make, while its
 * RecordPtr keeps ownership and frees it. Apart from the presence mark, the delete flag and three
 * thumbnail members, values go in through MeSetExifFieldData. The setters drop its result, so a
 * refused value shows only later, as a field missing from the record.
 */
#include "tests/metadata/exif_record_support.h"

namespace zultest {

using zul::meta::FieldOf;
using zul::meta::FindFieldTag;
using zul::meta::SlotOf;

void RecordDeleter::operator()(ExifInfo* info) const { MeFreeExifInfo(info); }

RecordPtr BlankRecord() {
  ExifInfo* info = nullptr;
  MeCreateExifInfo(&info, 1);
  return RecordPtr(info);
}

// Marks the tag without storing a value, which lets a test claim a field whose storage is
// untouched. The tag must have a presence slot: FindFieldTag gives null for an unknown number and
// SlotOf gives -1 for rows past the slots, neither of which can index the array.
void MarkPresent(ExifInfo* info, uint32_t field_tag) { info->wPresence[SlotOf(FindFieldTag(field_tag))] = 1; }

void SetDeleteFlag(ExifInfo* info, uint32_t field_tag) { MeSetDeleteTagFlag(info, field_tag, 1); }

// The size leaves out the terminating zero: "Korvani" is passed as 7 bytes.
void SetText(ExifInfo* info, uint32_t field_tag, const std::string& text) {
  MeSetExifFieldData(info, field_tag, text.c_str(), static_cast<MLong>(text.size()));
}

// The length comes from the vector, so zeros inside the note don't cut it short.
void SetMakerNote(ExifInfo* info, const std::vector<uint8_t>& bytes) {
  MeSetExifFieldData(info, 37500, bytes.data(), static_cast<MLong>(bytes.size()));
}

namespace {

// The size passed is that of T, so T must match the tag's stored width. A plain 640 would be
// deduced as a four-byte int, which is why the callers name uint16_t for a two-byte tag.
template <typename T>
void SetFixed(ExifInfo* info, uint32_t tag, const T& value) {
  MeSetExifFieldData(info, tag, &value, sizeof(value));
}

}  // namespace

RecordPtr FullRecord() {
  RecordPtr info = BlankRecord();
  ExifInfo* r = info.get();
  SetFixed<uint16_t>(r, 256, 640);
  SetFixed<uint16_t>(r, 257, 480);
  SetText(r, 270, "A rocket on its pad");
  SetText(r, 271, "Korvani");
  SetText(r, 272, "KV-100 Mark II");
  SetFixed<uint16_t>(r, 274, 6);
  SetFixed(r, 282, zul::meta::Rational{300, 1});
  SetFixed(r, 283, zul::meta::Rational{300, 1});
  SetFixed<uint32_t>(r, 296, 2);
  SetText(r, 305, "zul 2.0.2");
  // The cast views the literal as an array, so T is char[20]: 19 characters and the terminating
  // zero.
  SetFixed(r, 306, *reinterpret_cast<const char(*)[20]>("2026:12:31 09:15:42"));
  SetFixed<uint16_t>(r, 531, 2);
  SetText(r, 33432, "Public domain");
  SetFixed(r, 33434, zul::meta::Rational{1, 250});
  SetFixed(r, 33437, zul::meta::Rational{28, 10});
  SetFixed<uint16_t>(r, 34850, 2);
  // The literal has five bytes with its zero; viewing it as four passes the digits alone.
  SetFixed(r, 36864, *reinterpret_cast<const char(*)[4]>("0220"));  // the 2.2 tags below need it
  const uint16_t iso[2] = {100, 200};
  MeSetExifFieldData(r, 34855, iso, sizeof(iso));
  SetFixed(r, 36867, *reinterpret_cast<const char(*)[20]>("2026:12:30 08:00:01"));
  SetFixed(r, 36868, *reinterpret_cast<const char(*)[20]>("2026:12:30 08:00:02"));
  SetFixed(r, 37122, zul::meta::Rational{4, 1});
  SetFixed(r, 37377, zul::meta::SRational{-7965784, 1000000});
  // 2.970854 is 2 * log2(2.8), the APEX form of the 28/10 F-number set above.
  SetFixed(r, 37378, zul::meta::Rational{2970854, 1000000});
  SetFixed(r, 37379, zul::meta::SRational{-253, 100});
  SetFixed(r, 37380, zul::meta::SRational{-2, 3});
  SetFixed(r, 37381, zul::meta::Rational{297, 100});
  SetFixed(r, 37382, zul::meta::Rational{350, 100});
  SetFixed<uint32_t>(r, 37383, 5);
  SetFixed<uint16_t>(r, 37384, 0);  // present with value 0 ("Unknown")
  SetFixed<uint16_t>(r, 37385, 16);
  SetFixed(r, 37386, zul::meta::Rational{4500, 100});
  SetMakerNote(r, std::vector<uint8_t>{'K', 'V', 'N', 0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
  SetText(r, 37510, "Launch day");
  SetFixed<uint16_t>(r, 40961, 1);
  SetFixed<uint16_t>(r, 40962, 640);
  SetFixed<uint16_t>(r, 40963, 480);
  SetFixed(r, 41483, zul::meta::Rational{10, 1});
  const uint16_t subject[2] = {320, 240};
  MeSetExifFieldData(r, 41492, subject, sizeof(subject));
  SetFixed(r, 41493, zul::meta::Rational{200, 1});
  SetFixed<uint16_t>(r, 41495, 2);
  SetFixed<uint8_t>(r, 41728, 3);
  SetFixed<uint8_t>(r, 41729, 1);
  // These tags take two-byte values except 41988, a rational, which is set after the loop.
  for (uint32_t tag = 41985; tag <= 41994; ++tag) {
    if (tag == 41988) continue;
    SetFixed<uint16_t>(r, tag, tag == 41989 ? 50 : 1);
  }
  SetFixed(r, 41988, zul::meta::Rational{3, 2});
  SetText(r, ME_TAG_INTEROP_INDEX, "R98");
  SetFixed<char>(r, 1, 'S');
  // Degrees, minutes and seconds as three rationals, 24 bytes in all; 2163/100 is 21.63 seconds.
  const zul::meta::Rational latitude[3] = {{33, 1}, {51, 1}, {2163, 100}};
  MeSetExifFieldData(r, 2, latitude, sizeof(latitude));
  SetFixed<char>(r, 3, 'W');
  const zul::meta::Rational longitude[3] = {{151, 1}, {12, 1}, {4050, 100}};
  MeSetExifFieldData(r, 4, longitude, sizeof(longitude));
  SetFixed<uint8_t>(r, 5, 1);
  SetFixed(r, 6, zul::meta::Rational{125, 10});
  SetText(r, 28, "Launch complex");
  // Stored straight into the structure, so no presence slot is marked here for them.
  r->dwThumbnailWidth = 160;
  r->dwThumbnailLength = 120;
  r->wThumbnailOrientation = 1;
  return info;
}

// The writer takes a non-const record, hence the cast. Its buffer is copied and freed here, so
// callers never hold memory that needs MeFreeExifData.
Block Make(const ExifInfo* info, const uint8_t* thumb, MLong thumb_size, const uint8_t* payload,
           MLong payload_size) {
  MByte* data = nullptr;
  MLong size = 0;
  if (MeMakeExifDataWithExternStream(const_cast<ExifInfo*>(info), thumb, thumb_size, payload, payload_size, &data,
                                     &size) != 0) {
    return {};
  }
  Block block(data, data + size);
  MeFreeExifData(data);
  return block;
}

}  // namespace zultest
