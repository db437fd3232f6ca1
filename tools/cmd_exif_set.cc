// zulcodec exif-set IN.jpg TAG=VALUE ... [-o OUT.jpg]: sets EXIF fields.
// The record and thumbnail of IN's EXIF segment (a blank record when it has
// none) get the new values, the writer makes a new APP1 from them, and the
// metadata region of IN's copy is replaced by that APP1 followed by the
// region's other segments as they stand (FPXR, COM, XMP, ICC, APP13), so
// only the EXIF segment changes. Values use the syntax of `zulcodec exif`;
// rationals may also be decimals and GPS coordinates degrees. `TAG=`
// removes a field where the writer can leave it out.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "metadata/block_segments_internal.h"
#include "metadata/exif_info_internal.h"
#include "metadata/exif_tags_internal.h"
#include "metadata/exif_writer_internal.h"
#include "metadata/jpeg_region_internal.h"
#include "metadata/tiff_reader_internal.h"
#include "tools/commands.h"
#include "tools/tool_jpeg_file.h"
#include "tools/tool_output.h"
#include "zul/zul_metadata.h"

namespace {

using zul::meta::Form;
using zul::meta::Ifd;
using zul::meta::TagInfo;

constexpr uint32_t kTagComponents = 37121;
constexpr uint32_t kTagGpsVersionId = 0;
constexpr uint32_t kTagMakerNote = 37500;

using zultool::UsageError;

// The row a tag names: an exiftool name with or without its -G1 group, or
// a field-tag number (decimal or 0x hex). Rows reachable by tag only.
const TagInfo* FindRow(const std::string& name) {
  char* end = nullptr;
  errno = 0;
  const unsigned long number = std::strtoul(name.c_str(), &end, 0);
  if (!name.empty() && *end == 0 && errno == 0) return number <= UINT32_MAX ? zul::meta::FindFieldTag(number) : nullptr;
  const size_t colon = name.find(':');
  const std::string group = colon == std::string::npos ? "" : name.substr(0, colon);
  const std::string bare = colon == std::string::npos ? name : name.substr(colon + 1);
  for (int i = 0; i < zul::meta::kPresenceSlots; ++i) {
    const TagInfo& row = zul::meta::kTagTable[i];
    if (bare == row.name && (group.empty() || group == zul::meta::GroupName(row.ifd))) return &row;
  }
  return nullptr;
}

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  size_t at = 0;
  while (at < text.size()) {
    const size_t space = text.find(' ', at);
    const size_t end = space == std::string::npos ? text.size() : space;
    if (end > at) words.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return words;
}

bool ParseInteger(const std::string& text, uint64_t max, uint32_t* out) {
  if (text.empty() || text[0] == '-' || text[0] == '+') return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long long v = std::strtoull(text.c_str(), &end, 10);
  if (*end != 0 || errno != 0 || v > max) return false;
  *out = static_cast<uint32_t>(v);
  return true;
}

// "N/D", or a decimal number written exactly as a fraction of a power of
// ten (reduced); `is_signed` allows a minus sign and the SRATIONAL range.
bool ParseRational(const std::string& text, bool is_signed, int64_t* num, int64_t* den) {
  const int64_t lo = is_signed ? INT32_MIN : 0;
  const int64_t hi = is_signed ? INT32_MAX : UINT32_MAX;
  const size_t slash = text.find('/');
  if (slash != std::string::npos) {
    char* end = nullptr;
    errno = 0;
    const long long n = std::strtoll(text.c_str(), &end, 10);
    if (end != text.c_str() + slash || errno != 0) return false;
    const char* d_text = text.c_str() + slash + 1;
    if (*d_text == '-' || *d_text == '+') return false;
    const long long d = std::strtoll(d_text, &end, 10);
    if (*end != 0 || errno != 0 || end == d_text || n < lo || n > hi || d > hi) return false;
    *num = n;
    *den = d;
    return true;
  }
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && text[i] == '-') {
    negative = true;
    ++i;
  }
  int64_t n = 0;
  int64_t d = 1;
  bool digits = false;
  bool point = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    if (c < '0' || c > '9') return false;
    digits = true;
    if (point && d >= 1000000000) continue;  // finer digits than 32 bits hold are dropped
    n = n * 10 + (c - '0');
    if (point) d *= 10;
    if (n > (int64_t{1} << 40)) return false;
  }
  if (!digits || (negative && !is_signed)) return false;
  while (d > 1 && n % 10 == 0) {
    n /= 10;
    d /= 10;
  }
  while ((n > hi || d > hi) && d > 1) {  // too fine for 32 bits: round away a digit
    n = (n + 5) / 10;
    d /= 10;
  }
  if (negative) n = -n;
  if (n < lo || n > hi) return false;
  *num = n;
  *den = d;
  return true;
}

// "YYYY:MM:DD HH:MM:SS".
bool IsDate(const std::string& text) {
  static const char kPattern[] = "dddd:dd:dd dd:dd:dd";
  if (text.size() != sizeof(kPattern) - 1) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (kPattern[i] == 'd' ? !digit : text[i] != kPattern[i]) return false;
  }
  return true;
}

void PutU32(std::vector<uint8_t>* bytes, uint32_t v) {
  const size_t at = bytes->size();
  bytes->resize(at + 4);
  std::memcpy(bytes->data() + at, &v, 4);
}

void PutU16(std::vector<uint8_t>* bytes, uint32_t v) {
  const uint16_t h = static_cast<uint16_t>(v);
  const size_t at = bytes->size();
  bytes->resize(at + 2);
  std::memcpy(bytes->data() + at, &h, 2);
}

// GPS coordinates: three rationals, or degrees as one decimal number
// (written as degrees, minutes and seconds to 1/10000).
bool ParseCoordinates(const std::string& text, std::vector<uint8_t>* bytes) {
  const std::vector<std::string> words = Words(text);
  if (words.size() == 3) {
    for (const std::string& w : words) {
      int64_t num, den;
      if (!ParseRational(w, false, &num, &den)) return false;
      PutU32(bytes, static_cast<uint32_t>(num));
      PutU32(bytes, static_cast<uint32_t>(den));
    }
    return true;
  }
  int64_t num, den;
  if (words.size() != 1 || !ParseRational(words[0], false, &num, &den) || den == 0) return false;
  const double degrees = static_cast<double>(num) / static_cast<double>(den);
  if (degrees > 180) return false;
  const uint32_t whole = static_cast<uint32_t>(degrees);
  const double minutes = (degrees - whole) * 60;
  const uint32_t whole_minutes = static_cast<uint32_t>(minutes);
  const uint32_t seconds = static_cast<uint32_t>(std::lround((minutes - whole_minutes) * 60 * 10000));
  for (uint32_t v : {whole, 1u, whole_minutes, 1u, seconds, 10000u}) PutU32(bytes, v);
  return true;
}

// The field bytes MeSetExifFieldData takes for a row, from the dump's
// syntax; false for a value the field cannot hold.
bool ParseValue(const TagInfo& row, const std::string& text, std::vector<uint8_t>* bytes) {
  uint32_t v = 0;
  switch (row.form) {
    case Form::kU8:
      if (!ParseInteger(text, 0xFF, &v)) return false;
      bytes->push_back(static_cast<uint8_t>(v));
      return true;
    case Form::kChar:
      if (text.size() != 1) return false;
      bytes->push_back(static_cast<uint8_t>(text[0]));
      return true;
    case Form::kU16:
      if (!ParseInteger(text, 0xFFFF, &v)) return false;
      PutU16(bytes, v);
      return true;
    case Form::kU32:
      if (!ParseInteger(text, 0xFFFF, &v)) return false;  // written as a SHORT
      PutU32(bytes, v);
      return true;
    case Form::kU16Pair: {
      const std::vector<std::string> words = Words(text);
      if (words.size() != 2) return false;
      for (const std::string& w : words) {
        if (!ParseInteger(w, 0xFFFF, &v)) return false;
        PutU16(bytes, v);
      }
      return true;
    }
    case Form::kRational:
    case Form::kSRational: {
      int64_t num, den;
      if (!ParseRational(text, row.form == Form::kSRational, &num, &den)) return false;
      PutU32(bytes, static_cast<uint32_t>(num));
      PutU32(bytes, static_cast<uint32_t>(den));
      return true;
    }
    case Form::kRational3: return ParseCoordinates(text, bytes);
    case Form::kBytes4: {
      if (row.field_tag == kTagComponents || row.field_tag == kTagGpsVersionId) {
        const std::vector<std::string> words = Words(text);
        if (words.size() != 4) return false;
        for (const std::string& w : words) {
          if (!ParseInteger(w, 0xFF, &v)) return false;
          bytes->push_back(static_cast<uint8_t>(v));
        }
        return true;
      }
      if (text.size() != 4) return false;
      bytes->assign(text.begin(), text.end());
      return true;
    }
    case Form::kDate20:
      if (!IsDate(text)) return false;
      bytes->assign(text.begin(), text.end());
      bytes->push_back(0);
      return true;
    case Form::kText:
    case Form::kCodedText:
    case Form::kInteropIndex:
      if (text.find('\0') != std::string::npos) return false;
      bytes->assign(text.begin(), text.end());
      return true;
    case Form::kIsoArray: {
      const std::vector<std::string> words = Words(text);
      if (words.empty()) return false;
      for (const std::string& w : words) {
        if (!ParseInteger(w, 0xFFFF, &v)) return false;
        PutU16(bytes, v);
      }
      return true;
    }
    case Form::kMakerNote: return false;  // binary: only removed
  }
  return false;
}

// Sets one TAG=VALUE; `TAG=` clears the field (null text, zero value) and
// sets its delete flag, and is refused when the writer would still write it.
int Apply(ExifInfo* info, const std::string& assignment) {
  const size_t eq = assignment.find('=');
  if (eq == std::string::npos || eq == 0) return UsageError("expected TAG=VALUE, got '" + assignment + "'");
  const std::string name = assignment.substr(0, eq);
  const std::string text = assignment.substr(eq + 1);
  const TagInfo* row = FindRow(name);
  if (row == nullptr) return UsageError("unknown tag '" + name + "'");
  if (row->access == zul::meta::Access::kReadOnly || row->access == zul::meta::Access::kNone) {
    return UsageError("'" + name + "' is set by the writer");
  }
  if (text.empty()) {
    const bool owned = row->access != zul::meta::Access::kFixed;
    const std::vector<uint8_t> zeros(row->size);
    MeSetExifFieldData(info, row->field_tag, owned ? nullptr : zeros.data(), owned ? 0 : row->size);
    if (zul::meta::WritesEntry(info, *row)) MeSetDeleteTagFlag(info, row->field_tag, 1);
    if (zul::meta::WritesEntry(info, *row)) return UsageError("'" + name + "' cannot be removed");
    return 0;
  }
  std::vector<uint8_t> bytes;
  if (!ParseValue(*row, text, &bytes)) return UsageError("bad value for " + name + ": '" + text + "'");
  const MRESULT result = MeSetExifFieldData(info, row->field_tag, bytes.data(), static_cast<MLong>(bytes.size()));
  if (result != 0) return UsageError("cannot set " + name + " (result " + std::to_string(result) + ")");
  MeSetDeleteTagFlag(info, row->field_tag, 0);
  return 0;
}

// The entries of a TIFF block's directories, for the notes on what the new
// segment does not carry over.
struct OldEntry {
  Ifd ifd;
  uint16_t tag;
  uint64_t value_position;
};

void CollectEntries(zul::meta::TiffReader& tiff, Ifd ifd, uint64_t offset, std::vector<OldEntry>* out,
                    uint32_t* next = nullptr) {
  zul::meta::TiffDirectory dir;
  if (!tiff.OpenDirectory(offset, &dir)) return;
  std::vector<std::pair<Ifd, uint32_t>> children;
  for (uint16_t i = 0; i < dir.count; ++i) {
    zul::meta::TiffEntry e;
    if (!tiff.ReadEntry(dir, i, &e)) break;
    out->push_back({ifd, e.tag, e.value_position});
    uint32_t child = 0;
    if (!tiff.Element(e, 0, &child)) continue;
    if (ifd == Ifd::kIfd0 && e.tag == 34665) children.push_back({Ifd::kExif, child});
    if (ifd == Ifd::kIfd0 && e.tag == 34853) children.push_back({Ifd::kGps, child});
    if (ifd == Ifd::kExif && e.tag == 40965) children.push_back({Ifd::kInterop, child});
  }
  if (next != nullptr && !tiff.NextDirectoryOffset(dir, next)) *next = 0;
  for (const auto& c : children) CollectEntries(tiff, c.first, c.second, out);
}

std::vector<OldEntry> EntriesOf(const uint8_t* app1, uint64_t size) {
  std::vector<OldEntry> entries;
  if (size <= 10) return entries;
  zul::meta::TiffReader tiff(app1 + 10, size - 10);
  uint32_t ifd0 = 0, ifd1 = 0;
  if (!tiff.FirstDirectoryOffset(&ifd0)) return entries;
  CollectEntries(tiff, Ifd::kIfd0, ifd0, &entries, &ifd1);
  if (ifd1 != 0) CollectEntries(tiff, Ifd::kIfd1, ifd1, &entries);
  return entries;
}

// IFD1 entries the writer makes afresh whatever the record holds.
bool IsRewrittenIfd1Tag(uint16_t tag) {
  return tag == 259 || tag == 282 || tag == 283 || tag == 296 || tag == 513 || tag == 514;
}

void NoteWhatMoves(const ExifInfo* info, const uint8_t* old_app1, uint64_t old_size, const uint8_t* new_app1,
                   uint64_t new_size) {
  const std::vector<OldEntry> before = EntriesOf(old_app1, old_size);
  for (const OldEntry& e : before) {
    if (e.ifd == Ifd::kIfd1 && IsRewrittenIfd1Tag(e.tag)) continue;
    const TagInfo* row = zul::meta::FindDirectoryTag(e.ifd, e.tag);
    if (row == nullptr) {
      std::fprintf(stderr, "zulcodec exif-set: not kept: %s tag 0x%04x\n", zul::meta::GroupName(e.ifd), e.tag);
    } else if (zul::meta::SlotOf(row) >= 0 && row->access != zul::meta::Access::kReadOnly &&
               row->access != zul::meta::Access::kNone && !zul::meta::WritesEntry(info, *row)) {
      // Held by the record but not written: zero values, or fields the
      // writer has no entry for (OECF, RelatedSoundFile, ...).
      std::fprintf(stderr, "zulcodec exif-set: not written: %s:%s\n", zul::meta::GroupName(e.ifd), row->name);
    }
  }
  for (const OldEntry& e : before) {
    if (e.ifd != Ifd::kExif || e.tag != kTagMakerNote) continue;
    for (const OldEntry& n : EntriesOf(new_app1, new_size)) {
      if (n.ifd == Ifd::kExif && n.tag == kTagMakerNote && n.value_position != e.value_position) {
        std::fprintf(stderr,
                     "zulcodec exif-set: the maker note moved from TIFF offset %llu to %llu; offsets inside it "
                     "may no longer hold\n",
                     static_cast<unsigned long long>(e.value_position),
                     static_cast<unsigned long long>(n.value_position));
      }
    }
  }
}

// Reads the record and thumbnail of the region's EXIF segment, given to the
// reader on its own (SOI, the segment, EOI) so that an XMP APP1 before it
// does not hide it.
MRESULT ReadRecord(const uint8_t* file, const zul::meta::MetadataRegion& region, ExifInfo** info,
                   std::vector<uint8_t>* thumb) {
  if (!region.has_exif) return MeCreateExifInfo(info, 1);
  std::vector<uint8_t> alone = {0xFF, 0xD8};
  alone.insert(alone.end(), file + region.start, file + region.exif_end);
  alone.insert(alone.end(), {0xFF, 0xD9});
  HMSTREAM stream = MStreamOpenFromMemoryBlock(alone.data(), static_cast<MLong>(alone.size()));
  if (stream == nullptr) return 4;
  MRESULT result = MeGetExifInfo(stream, info, 1);
  MByte* data = nullptr;
  MLong size = 0;
  if (result == 0 && MeGetThumbnailData(stream, &data, &size) == 0 && data != nullptr) {
    thumb->assign(data, data + size);
  }
  MeFreeThumbnailData(data);
  MStreamClose(stream);
  return result;
}

// Whether an EXIF APP1 stands between SOI and the region's EXIF segment.
bool HasEarlierExif(const uint8_t* file, const zul::meta::MetadataRegion& region) {
  if (!region.has_exif) return false;
  zul::meta::BlockSegments segments(file + 2, region.start - 2);
  zul::meta::Segment s;
  while (segments.Next(&s)) {
    if (s.marker == zul::meta::kMarkerAPP1 &&
        segments.StartsWith(s, zul::meta::kExifSignature, sizeof(zul::meta::kExifSignature))) {
      return true;
    }
  }
  return false;
}

// The block that replaces the region: the region's segments in order with
// the new APP1 in the old one's place (after any leading APP0 when there was
// none). Insertion drops a block's first APP0 when the file has one, so a
// JFIF header of the region is given twice and its second copy stays.
std::vector<uint8_t> RegionBlock(const uint8_t* file, const zul::meta::MetadataRegion& region,
                                 const uint8_t* app1, uint64_t app1_size) {
  std::vector<uint8_t> block, first_app0;
  bool placed = false;
  zul::meta::BlockSegments segments(file + region.start, region.length());
  zul::meta::Segment s;
  while (segments.Next(&s)) {
    const uint8_t* at = file + region.start + s.start;
    const bool old_exif = region.has_exif && s.start == 0;
    if (!placed && (old_exif || (!region.has_exif && s.marker != zul::meta::kMarkerAPP0))) {
      block.insert(block.end(), app1, app1 + app1_size);
      placed = true;
    }
    if (old_exif) continue;
    if (s.marker == zul::meta::kMarkerAPP0 && first_app0.empty()) first_app0.assign(at, at + s.size());
    block.insert(block.end(), at, at + s.size());
  }
  if (!placed) block.insert(block.end(), app1, app1 + app1_size);
  block.insert(block.begin(), first_app0.begin(), first_app0.end());
  return block;
}

int RunExifSet(int argc, char** argv) {
  std::string in, out;
  std::vector<std::string> assignments;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-o") == 0) {
      if (++i >= argc) return UsageError("-o needs a file");
      out = argv[i];
    } else if (in.empty()) {
      in = argv[i];
    } else {
      assignments.push_back(argv[i]);
    }
  }
  if (in.empty() || assignments.empty()) return UsageError("needs IN.jpg and TAG=VALUE");
  if (out.empty()) out = in;

  zultool::ByteBuffer file;
  MLong result = zultool::ReadWholeFile(in, &file);
  if (result != 0 || file.size > INT32_MAX) {
    std::fprintf(stderr, "zulcodec exif-set: cannot read %s\n", in.c_str());
    zultool::PrintResult(result != 0 ? result : 2);
    return 1;
  }
  HMSTREAM stream = MStreamOpenFromMemoryBlock(file.data(), static_cast<MLong>(file.size));
  zul::meta::MetadataRegion region;
  result = stream ? zul::meta::ScanMetadataRegion(stream, &region) : 4;
  if (stream) MStreamClose(stream);
  if (result == 0 && HasEarlierExif(file.data(), region)) {
    // The region starts at the last EXIF APP1; a record spread over several
    // (exiftool's multi-segment EXIF) cannot be edited whole.
    std::fprintf(stderr, "zulcodec exif-set: %s has more than one EXIF segment; not changed\n", in.c_str());
    result = 3;
  }
  ExifInfo* info = nullptr;
  std::vector<uint8_t> thumb;
  if (result == 0) result = ReadRecord(file.data(), region, &info, &thumb);
  if (result != 0) {
    zultool::PrintResult(result);
    MeFreeExifInfo(info);
    return 1;
  }
  for (const std::string& a : assignments) {
    const int code = Apply(info, a);
    if (code != 0) {
      MeFreeExifInfo(info);
      return code;
    }
  }
  MByte* app1 = nullptr;
  MLong app1_size = 0;
  result = MeMakeExifDataEx(info, thumb.empty() ? nullptr : thumb.data(), static_cast<MLong>(thumb.size()), &app1,
                            &app1_size);
  if (result == 0 && region.has_exif) {
    NoteWhatMoves(info, file.data() + region.start, region.exif_end - region.start, app1,
                  static_cast<uint64_t>(app1_size));
  }
  MeFreeExifInfo(info);
  if (result != 0) {
    std::fprintf(stderr, "zulcodec exif-set: the new EXIF segment would not fit one APP1 segment\n");
    zultool::PrintResult(result);
    return 1;
  }
  std::vector<uint8_t> block = RegionBlock(file.data(), region, app1, static_cast<uint64_t>(app1_size));
  MeFreeExifData(app1);
  const zultool::OutputResult written =
      zultool::WriteOutput(out, file.data(), file.size, [&block](HMSTREAM edited) -> MLong {
        return MeAddExifToJpegFile(edited, block.data(), static_cast<MLong>(block.size()));
      });
  zultool::PrintResult(written.code);
  if (written.code != 0) {
    if (written.code == zultool::kOutputWriteFailed) {
      std::fprintf(stderr, "zulcodec exif-set: cannot write %s\n", out.c_str());
    } else {
      std::fprintf(stderr, "zulcodec exif-set: the insertion refused %s; nothing written\n", in.c_str());
    }
    return 1;
  }
  std::printf("size %lld\n", static_cast<long long>(written.size));
  return 0;
}

}  // namespace

ZUL_TOOL_COMMAND(exif_set, "exif-set", RunExifSet, "exif-set IN.jpg TAG=VALUE ... [-o OUT.jpg]")
