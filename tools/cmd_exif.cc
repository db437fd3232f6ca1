// zulcodec exif IN.jpg [IN2.jpg ...] [--json]: the EXIF record of JPEG
// files, one "Group:Name: value" line per present field in tag-table order,
// or (--json) what `exiftool -j -n -a -G1` prints for those fields. The
// text ends with a line each for the thumbnail, the FPXR payload, the QZTK
// maker block, the extended-data trailer and the photo-fix packet.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "metadata/exif_info_internal.h"
#include "metadata/exif_tags_internal.h"
#include "metadata/segment_walker_internal.h"
#include "tools/commands.h"
#include "tools/tool_json.h"
#include "tools/tool_output.h"
#include "tools/tool_photo_fix.h"
#include "zul/zul_metadata.h"

namespace {

using zul::meta::Form;
using zul::meta::TagInfo;

// Field tags that ShowField tests to pick a special conversion. Each test sits inside the case of
// one value form, so the 0 of the GPS version is only ever compared with four-byte fields.
constexpr uint32_t kTagShutterSpeed = 37377;
constexpr uint32_t kTagAperture = 37378;
constexpr uint32_t kTagMaxAperture = 37381;
constexpr uint32_t kTagGpsVersionId = 0;
constexpr uint32_t kTagComponents = 37121;
constexpr uint32_t kTagThumbnailOffset = 513;

// Binary fields: shown by size only, left out of the JSON.
bool IsBinary(const TagInfo& row) {
  // ShowField leaves the JSON value of these rows empty, and ReadFile skips empty values; that is
  // how they stay out of the JSON.
  return row.field_tag == 37500 || row.field_tag == 34856 || row.field_tag == 41484;
}

// Whether a row's field holds a value worth a line. Thumbnail fields have
// no presence count and count when nonzero; texts that were not kept (a
// Unicode comment) have nothing to show.
bool IsShown(const ExifInfo* info, const TagInfo& row) {
  // A negative slot means the row has no presence count. The value itself is then read with the
  // width of its form, since a wider read of a 16-bit field would take in the bytes after it.
  const int slot = zul::meta::SlotOf(&row);
  if (slot < 0) {
    return row.form == Form::kU16 ? *zul::meta::FieldOf<MWord>(info, &row) != 0
                                  : *zul::meta::FieldOf<MDWord>(info, &row) != 0;
  }
  if (row.access == zul::meta::Access::kNone || info->wPresence[slot] == 0) return false;
  // ShowField dereferences these pointers without a test of its own, so a row must pass here
  // first. Binary rows may have a null pointer because only their count is printed.
  switch (row.form) {
    case Form::kText:
    case Form::kCodedText:
    case Form::kInteropIndex: return IsBinary(row) || *zul::meta::FieldOf<char*>(info, &row) != nullptr;
    case Form::kIsoArray: return *zul::meta::FieldOf<MWord*>(info, &row) != nullptr;
    case Form::kMakerNote: return *zul::meta::FieldOf<MByte*>(info, &row) != nullptr;
    default: return true;
  }
}

// Printable ASCII as it stands, anything else as \xNN.
std::string Escaped(const char* bytes, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    // Unsigned, so that a byte such as 0xE9 compares as 233 and prints as \xE9; a negative char
    // would be widened to more than two hex digits.
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c >= 0x20 && c <= 0x7E) {
      out += static_cast<char>(c);
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

using zultool::JsonString;

std::string Number(double v) {
  char text[32];
  // 17 significant digits are enough to read the same double back; 0.1 comes out as
  // 0.10000000000000001.
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

// A rational as exiftool -n gives it: the quotient, "inf" or "undef".
std::string JsonRational(double num, double den) {
  // JSON has no literal for these two, so they go out as quoted strings: 0/0 gives "undef", 5/0
  // gives "inf".
  if (den == 0) return num == 0 ? "\"undef\"" : "\"inf\"";
  return Number(num / den);
}

// Length up to the first NUL, or n when there is none. Fixed-size fields may be filled to the last
// byte, where strlen would run on into the next field.
size_t BoundedLength(const char* chars, size_t n) {
  const void* nul = std::memchr(chars, 0, n);
  return nul ? static_cast<size_t>(static_cast<const char*>(nul) - chars) : n;
}

std::string Join(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : " ") + p;
  return out;
}

// Texts whose trailing spaces exiftool drops.
bool DropsTrailingSpaces(const TagInfo& row) {
  return row.field_tag == 271 || row.field_tag == 272 || row.field_tag == 33432 || row.field_tag == 37510;
}

// Needs a non-null, NUL-terminated text; one made only of spaces gives 0. Only the JSON value is
// trimmed, the text dump keeps the spaces.
size_t TrimmedLength(const char* text) {
  size_t n = std::strlen(text);
  while (n > 0 && text[n - 1] == ' ') --n;
  return n;
}

bool IsDirectoryPointer(const TagInfo& row) {
  return row.field_tag == 34665 || row.field_tag == 34853 || row.field_tag == 40965;
}

struct Shown {
  std::string text;  // the dump's value
  std::string json;  // exiftool's JSON value, empty when left out
};

// Call only for rows that IsShown accepts. tiff_position matters to the JSON value alone, which is
// why ReadFile can pass 0 for the text dump.
Shown ShowField(const ExifInfo* info, const TagInfo& row, uint64_t tiff_position) {
  using zul::meta::FieldOf;
  using zul::meta::Rational;
  using zul::meta::SRational;
  Shown s;
  switch (row.form) {
    case Form::kU8:
    case Form::kU16:
    case Form::kU32: {
      const uint32_t v = row.form == Form::kU8    ? *FieldOf<MByte>(info, &row)
                         : row.form == Form::kU16 ? *FieldOf<MWord>(info, &row)
                                                  : *FieldOf<MDWord>(info, &row);
      // The text keeps the stored offset. With the TIFF block at file position 12, a stored 700
      // shows as 700 in the dump and as 712 in the JSON.
      s.text = std::to_string(v);
      // exiftool gives the thumbnail's position in the file.
      s.json = row.field_tag == kTagThumbnailOffset && row.ifd == zul::meta::Ifd::kIfd1
                   ? std::to_string(tiff_position + v)
                   : s.text;
      break;
    }
    case Form::kChar: {
      const char c = *FieldOf<char>(info, &row);
      s.text = Escaped(&c, 1);
      // A NUL character becomes an empty JSON string, while the text shows it as \x00.
      s.json = JsonString(&c, c ? 1 : 0);
      break;
    }
    case Form::kU16Pair: {
      const MWord* v = FieldOf<MWord>(info, &row);
      s.text = std::to_string(v[0]) + " " + std::to_string(v[1]);
      s.json = JsonString(s.text);
      break;
    }
    case Form::kRational:
    case Form::kSRational: {
      // Doubles hold any 32-bit value exactly and keep the divisions below from being integer
      // ones.
      double num, den;
      if (row.form == Form::kRational) {
        const Rational r = *FieldOf<Rational>(info, &row);
        s.text = std::to_string(r.num) + "/" + std::to_string(r.den);
        num = r.num;
        den = r.den;
      } else {
        const SRational r = *FieldOf<SRational>(info, &row);
        s.text = std::to_string(r.num) + "/" + std::to_string(r.den);
        num = r.num;
        den = r.den;
      }
      // APEX values (EXIF 2.2, annex C) as exiftool converts them.
      if (den != 0 && row.field_tag == kTagShutterSpeed) {
        // The exposure time is 2^-Tv: 6/1 gives 0.015625 seconds. Values of 100 or more in
        // magnitude, of either sign, give 0. A zero denominator skips both APEX branches and ends
        // in JsonRational.
        s.json = std::fabs(num / den) < 100 ? Number(std::pow(2.0, -num / den)) : "0";
      } else if (den != 0 && (row.field_tag == kTagAperture || row.field_tag == kTagMaxAperture)) {
        // The f-number is 2^(Av/2), so 4/1 gives 4.
        s.json = Number(std::pow(2.0, num / den / 2));
      } else {
        s.json = JsonRational(num, den);
      }
      break;
    }
    case Form::kRational3: {
      const Rational* r = FieldOf<Rational>(info, &row);
      std::vector<std::string> parts;
      double degrees = 0;
      double scale = 1;
      bool defined = true;
      // The scale runs 1, 60, 3600, turning the parts into one decimal number: 48/1 30/1 36/1
      // gives 48 + 0.5 + 0.01 = 48.51.
      for (int i = 0; i < 3; ++i, scale *= 60) {
        parts.push_back(std::to_string(r[i].num) + "/" + std::to_string(r[i].den));
        if (r[i].den == 0) {
          // A nonzero numerator over 0 makes the whole value "inf", whatever the other parts hold.
          defined = defined && r[i].num == 0;  // exiftool counts 0/0 as 0
        } else {
          degrees += static_cast<double>(r[i].num) / r[i].den / scale;
        }
      }
      s.text = Join(parts);
      s.json = defined ? Number(degrees) : "\"inf\"";
      break;
    }
    case Form::kBytes4: {
      const MByte* b = FieldOf<MByte>(info, &row);
      if (row.field_tag == kTagComponents || row.field_tag == kTagGpsVersionId) {
        s.text = Join({std::to_string(b[0]), std::to_string(b[1]), std::to_string(b[2]), std::to_string(b[3])});
        s.json = JsonString(s.text);
      } else {
        // The text shows all four bytes, NULs included as \x00; the JSON string stops at the first
        // NUL.
        s.text = Escaped(reinterpret_cast<const char*>(b), 4);
        s.json = JsonString(reinterpret_cast<const char*>(b), BoundedLength(reinterpret_cast<const char*>(b), 4));
      }
      break;
    }
    case Form::kDate20: {
      const char* d = FieldOf<char>(info, &row);
      const size_t n = BoundedLength(d, 20);
      s.text = Escaped(d, n);
      s.json = JsonString(d, n);
      break;
    }
    case Form::kText:
    case Form::kCodedText:
    case Form::kInteropIndex: {
      const char* t = *FieldOf<char*>(info, &row);
      if (IsBinary(row)) {
        // The pointer is not touched on this path, as it may be null here. The presence count
        // serves as the size in bytes.
        s.text = "(" + std::to_string(info->wPresence[zul::meta::SlotOf(&row)]) + " bytes)";
        break;
      }
      s.text = Escaped(t, std::strlen(t));
      s.json = JsonString(t, DropsTrailingSpaces(row) ? TrimmedLength(t) : std::strlen(t));
      break;
    }
    case Form::kIsoArray: {
      const MWord* v = *FieldOf<MWord*>(info, &row);
      std::vector<std::string> parts;
      // For this form the presence count is the number of array elements, not bytes.
      for (int i = 0; i < info->wPresence[zul::meta::SlotOf(&row)]; ++i) parts.push_back(std::to_string(v[i]));
      s.text = Join(parts);
      // A single value is a bare JSON number (100), several are one quoted string ("100 200").
      s.json = parts.size() == 1 ? s.text : JsonString(s.text);
      break;
    }
    case Form::kMakerNote:
      s.text = "(" + std::to_string(info->wPresence[zul::meta::SlotOf(&row)]) + " bytes)";
      break;
  }
  if (IsDirectoryPointer(row)) s.json.clear();  // exiftool does not list them
  return s;
}

// The file position of the first EXIF APP1's TIFF block, 0 when none is
// found (thumbnail offsets count from there).
uint64_t TiffBlockPosition(HMSTREAM stream) {
  // Earlier reads may have left the stream anywhere, and segment positions must count from the
  // start of the file.
  if (MStreamSeek(stream, STREAM_SEEK_BEGIN, 0) != 0) return 0;
  zul::StreamSource source(stream, 0);
  zul::meta::SegmentWalker<zul::StreamSource> walker(source);
  if (!walker.ExpectSoi()) return 0;
  zul::meta::Segment segment;
  // Compressed image data follows SOS and cannot be walked as segments, so the search ends there.
  while (walker.Next(&segment) && segment.marker != zul::meta::kMarkerSOS &&
         segment.marker != zul::meta::kMarkerEOI) {
    auto payload = walker.Payload(segment);
    if (segment.marker == zul::meta::kMarkerAPP1 && zul::meta::TakeSignature(payload, zul::meta::kExifSignature)) {
      // The TIFF block follows the 2-byte marker, the 2-byte length and the 6-byte EXIF signature.
      // An APP1 right after SOI starts at 2, which gives 12.
      return segment.start + 10;
    }
    // The walker reads on from where the source stands, so the rest of the payload must be passed
    // before the next segment header can be read.
    if (!payload.SkipRest()) break;
  }
  return 0;
}

// Reads an EXIF APP1 that is not the file's first APP1: the record reader
// stops at the first one, so it is given SOI, that segment and EOI alone.
MRESULT ReadLaterExif(HMSTREAM stream, ExifInfo** info) {
  MByte* block = nullptr;
  MLong size = 0;
  MRESULT result = MeGetExifData(stream, &block, &size);
  // Every failure to get a block becomes -1, and ReadFile then keeps its own first result.
  if (result != 0 || !block) return -1;
  result = -1;
  zul::BlockSource source(block, static_cast<uint64_t>(size));
  zul::meta::SegmentWalker<zul::BlockSource> walker(source, static_cast<uint64_t>(size));
  zul::meta::Segment segment;
  // The block begins directly with a segment, so no SOI is expected, and its size ends the loop.
  while (source.Position() < static_cast<uint64_t>(size) && walker.Next(&segment)) {
    auto payload = walker.Payload(segment);
    if (segment.marker == zul::meta::kMarkerAPP1 && zul::meta::TakeSignature(payload, zul::meta::kExifSignature)) {
      std::vector<MByte> file = {0xFF, 0xD8};
      file.insert(file.end(), block + segment.start, block + segment.start + segment.size());
      file.push_back(0xFF);
      file.push_back(0xD9);
      HMSTREAM memory = MStreamOpenFromMemoryBlock(file.data(), static_cast<MLong>(file.size()));
      if (memory) {
        // On success the record belongs to the caller, which frees it with MeFreeExifInfo.
        result = MeGetExifInfo(memory, info, 1);
        MStreamClose(memory);
      }
      break;
    }
    if (!payload.SkipRest()) break;
  }
  // Freed only now, because the walker reads from the block and the copied segment comes out of
  // it.
  MeFreeExifData(block);
  return result;
}

// The formats must use only unsigned long conversions, as all four values are passed at that
// width; those a format does not name are ignored. Lines are cut at 127 characters.
std::string Format(const char* format, unsigned long a, unsigned long b = 0, unsigned long c = 0,
                   unsigned long d = 0) {
  char line[128];
  std::snprintf(line, sizeof line, format, a, b, c, d);
  return line;
}

// The lines after the EXIF fields: the thumbnail, the FPXR payload, the QZTK
// maker block, the extended-data trailer and the photo-fix packet.
std::string OtherMetadata(HMSTREAM stream) {
  std::string lines;
  HMEXIF object = nullptr;
  // The sizes start at 0 and stay so when a call fails, which prints as "none" below.
  MDWord thumb = 0, fpxr = 0, ext = 0, wh[2] = {0, 0}, wh_size = sizeof wh;
  if (MExif_Create(nullptr, &object) == 0 && MExif_InitFromStream(object, stream) == 0) {
    MExif_GetFieldData(object, ME_TAG_THUMBNAIL, nullptr, &thumb);
    MExif_GetFieldData(object, ME_TAG_THUMBNAIL_SIZE, wh, &wh_size);
    MExif_GetFieldData(object, ME_TAG_FPXR_DATA, nullptr, &fpxr);
  }
  // Tests only the object, not the result of the stream read above, so the trailer is still looked
  // for when that read failed.
  if (object && MExif_InitExtExifFromStream(object, stream) == 0) {
    MExif_GetFieldData(object, ME_TAG_EXTENDED_DATA, nullptr, &ext);
    // From here ext is the size plus one: 0 means no trailer, 1 an empty one, and the line below
    // prints ext - 1.
    ext += 1;  // a trailer without data is still one
  }
  MExif_Destroy(object);
  lines += thumb ? Format("ThumbnailImage: %lux%lu, %lu bytes\n", wh[0], wh[1], thumb) : "ThumbnailImage: none\n";
  lines += fpxr ? Format("FPXRData: %lu bytes\n", fpxr) : "FPXRData: none\n";

  constexpr MRESULT kNoTail = 3;
  MByte* block = nullptr;
  MLong block_size = 0;
  MRESULT result = MeReadQZTKFormStream(stream, &block, &block_size);
  QZTKInfo* info = nullptr;
  if (result == 0) result = MeCreateQZTKInfo(&info, block, block_size);
  if (result == 0) {
    lines += Format("MakerBlock: %lu bytes (4097: %lu, 4098: %lu)\n", static_cast<unsigned long>(block_size),
                    info->n4097, info->n4098);
  } else {
    // Result 3 means "none" only while no block was returned. With a block in hand it came from
    // parsing, and counts as broken like any other failure.
    lines += result == kNoTail && !block ? "MakerBlock: none\n"
                                         : Format("MakerBlock: broken (result 0x%lx)\n", static_cast<unsigned long>(result));
  }
  MeDestoryQZTKInfo(info);
  MeFreeExifData(block);

  lines += ext ? Format("ExtendedData: %lu bytes\n", ext - 1) : "ExtendedData: none\n";
  PhotoFixInfo settings{};
  zultool::PhotoFixPacket packet = zultool::PhotoFixPacket::kNone;
  // Only the packet kind is reported; the settings are filled because the call takes them.
  zultool::ReadPhotoFix(stream, &settings, &packet);
  lines += packet == zultool::PhotoFixPacket::kPhotoFix ? "PhotoFix: present\n"
           : packet == zultool::PhotoFixPacket::kForeign ? "PhotoFix: foreign\n"
                                                          : "PhotoFix: none\n";
  return lines;
}

// Appends to out only on success, so the caller can drop a failed file without leaving a partial
// JSON object.
MRESULT ReadFile(const char* path, bool json, std::string* out) {
  HMSTREAM stream = MStreamOpenFromFileS(path, STREAM_MODE_READ);
  if (!stream) {
    std::fprintf(stderr, "zulcodec exif: cannot open %s\n", path);
    return 4104;
  }
  ExifInfo* info = nullptr;
  MRESULT result = MeGetExifInfo(stream, &info, 1);
  // Only -1 leads to the second attempt; other failures are returned as they are.
  if (result == -1 && ReadLaterExif(stream, &info) == 0) {
    std::fprintf(stderr, "zulcodec exif: %s: the EXIF segment is not the first APP1; read anyway\n", path);
    result = 0;
  }
  if (result == 0) {
    const uint64_t tiff_position = json ? TiffBlockPosition(stream) : 0;
    std::string lines;
    for (const TagInfo& row : zul::meta::kTagTable) {
      if (!IsShown(info, row)) continue;
      const Shown s = ShowField(info, row, tiff_position);
      const std::string key = std::string(zul::meta::GroupName(row.ifd)) + ":" + row.name;
      if (!json) {
        lines += key + ": " + s.text + "\n";
      } else if (!s.json.empty()) {
        // Each field brings its own leading comma, which is valid because SourceFile always stands
        // before the first one.
        lines += ",\n  " + JsonString(key) + ": " + s.json;
      }
    }
    *out += json ? "{\n  \"SourceFile\": " + JsonString(path, std::strlen(path)) + lines + "\n}"
                 : lines + OtherMetadata(stream);
    MeFreeExifInfo(info);
  }
  MStreamClose(stream);
  return result;
}

int RunExif(int argc, char** argv) {
  bool json = false;
  std::vector<const char*> paths;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--json") == 0) {
      json = true;
    } else if (argv[i][0] == '-') {
      return zultool::UsageError(std::string("unknown option ") + argv[i]);
    } else {
      paths.push_back(argv[i]);
    }
  }
  if (paths.empty()) return zultool::UsageError("needs IN.jpg");
  int exit_code = 0;
  std::vector<std::string> objects;
  for (const char* path : paths) {
    std::string out;
    const MRESULT result = ReadFile(path, json, &out);
    // Printed before the result is checked, so that a failure message also stands under its file's
    // heading.
    if (!json && paths.size() > 1) std::printf("======== %s\n", path);
    if (result != 0) {
      // In JSON mode the message goes to stderr to keep stdout parseable. The remaining files are
      // still read, and the exit code stays 1.
      zultool::PrintResult(result, json ? stderr : stdout);
      exit_code = 1;
      continue;
    }
    if (json) {
      objects.push_back(out);
    } else {
      std::fputs(out.c_str(), stdout);
    }
  }
  if (json) {
    std::string all = "[";
    // Joins only the files that were read; when all of them failed the output is an empty array.
    for (size_t i = 0; i < objects.size(); ++i) all += (i ? ",\n" : "") + objects[i];
    std::printf("%s]\n", all.c_str());
  }
  return exit_code;
}

}  // namespace

ZUL_TOOL_COMMAND(exif, "exif", RunExif, "exif IN.jpg [IN2.jpg ...] [--json]")
