// zulcodec transform IN.jpg [--rotate 90|180|270] [--trim] [--tables standard|source]
//   [--restart N] [--attachable] [--index FILE] [--copy none|all] -o OUT.jpg
// zulcodec transform IN.jpg --append OTHER.jpg [--attachable] -o OUT.jpg
// Lossless turns and re-coding of a JPEG, like jpegtran; or OTHER's rows
// appended below IN's, both written with attachment records.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "jpeg/encoder/lossless_transform.h"
#include "tools/commands.h"
#include "tools/tool_jpeg_file.h"
#include "tools/tool_output.h"
#include "zul/jpg_decoder.h"
#include "zul/jpg_encoder.h"
#include "zul/zul_stream.h"

namespace {

// The frame header holds the height in 16 bits, and SetFrameHeight writes just two bytes, so a sum
// of 65536 would be stored as 0.
constexpr long kMaxHeight = 65535;

// Reports a failure and returns exit code 1, so a caller can end with `return Fail(...)`. The
// reason goes to stderr, while PrintResult shows the code.
int Fail(const std::string& reason, MLong code) {
  zultool::PrintResult(code);
  std::fprintf(stderr, "%s\n", reason.c_str());
  return 1;
}

struct Args {
  const char* in = nullptr;
  const char* out = nullptr;
  const char* append = nullptr;
  const char* index = nullptr;
  int32_t angle = 0;
  bool trim = false;
  uint32_t tables = 0;
  // -1 means the option was not given. An explicit 0 is a value of its own, and Parse counts it as
  // given when it looks for conflicts.
  long restart = -1;
  bool attachable = false;
  bool copy_all = false;
};

bool ParseNumber(const char* text, long low, long high, long* value) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  // An empty text needs its own test, because strtol would return 0 with `end` already at the
  // terminator. "90x" fails because `end` stops at the x. A number too big for long is clamped by
  // strtol and then fails the range test. On failure *value is left as it was.
  if (!*text || *end || v < low || v > high) return false;
  *value = v;
  return true;
}

// False on a usage error.
bool Parse(int argc, char** argv, Args* a) {
  bool rotate = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // An option that needs a value but stands last matches no branch of its own. Its leading dash
    // also keeps it from being taken as IN, so it ends in the final else as a usage error.
    const bool has_value = i + 1 < argc;
    long number = 0;
    if (arg == "--rotate" && has_value) {
      if (!ParseNumber(argv[++i], 0, 270, &number) || (number != 90 && number != 180 && number != 270)) return false;
      a->angle = static_cast<int32_t>(number);
      rotate = true;
    } else if (arg == "--trim") {
      a->trim = true;
    } else if (arg == "--tables" && has_value) {
      const std::string t = argv[++i];
      if (t == "standard") {
        a->tables = 0;
      } else if (t == "source") {
        a->tables = 1;
      } else {
        return false;
      }
    } else if (arg == "--restart" && has_value) {
      if (!ParseNumber(argv[++i], 0, 65535, &a->restart)) return false;
    } else if (arg == "--attachable") {
      a->attachable = true;
    } else if (arg == "--index" && has_value) {
      a->index = argv[++i];
    } else if (arg == "--copy" && has_value) {
      const std::string c = argv[++i];
      if (c != "none" && c != "all") return false;
      a->copy_all = c == "all";
    } else if (arg == "--append" && has_value) {
      a->append = argv[++i];
    } else if (arg == "-o" && has_value) {
      a->out = argv[++i];
    } else if (!a->in && arg[0] != '-') {
      a->in = argv[i];
    } else {
      return false;
    }
  }
  if (!a->in || !a->out) return false;
  // Tested with >= 0 rather than > 0, so `--restart 0` together with --attachable is refused too.
  if (a->attachable && a->restart >= 0) return false;
  if (a->append && (rotate || a->trim || a->index)) return false;
  return true;
}

// IN's APPn and COM segments before the first scan, verbatim.
std::vector<uint8_t> MetadataSegments(const uint8_t* p, size_t n) {
  std::vector<uint8_t> out;
  // Starts behind the two-byte SOI marker. A segment's length field counts itself but not the
  // marker, so a segment at i ends at i + 2 + length: an APP0 at 2 with length 16 copies 18 bytes,
  // and the next marker is at 20.
  size_t i = 2;
  while (i + 4 <= n && p[i] == 0xFF) {
    const uint8_t marker = p[i + 1];
    // A marker may be preceded by extra 0xFF fill bytes. Stepping one byte makes the last 0xFF the
    // start of the marker, so the fill is not copied.
    if (marker == 0xFF) {
      ++i;
      continue;
    }
    const size_t length = (static_cast<size_t>(p[i + 2]) << 8) | p[i + 3];
    // Stops at the scan header, at a length too small to cover its own field, and at a segment
    // that runs past the buffer. Segments collected so far are kept.
    if (length < 2 || i + 2 + length > n || marker == 0xDA) break;
    if ((marker >= 0xE0 && marker <= 0xEF) || marker == 0xFE) out.insert(out.end(), p + i, p + i + 2 + length);
    i += 2 + length;
  }
  return out;
}

// The stream's bytes.
std::vector<uint8_t> StreamBytes(HMSTREAM stream) {
  // Needs the rewind because the stream was just written and its position is not at the start. A
  // short read gives an empty vector, the same as an empty stream, and RunTransform treats both as
  // a failure.
  const MLong size = MStreamGetSize(stream);
  std::vector<uint8_t> bytes(size > 0 ? static_cast<size_t>(size) : 0);
  MStreamSeek(stream, STREAM_SEEK_BEGIN, 0);
  if (!bytes.empty() && MStreamRead(stream, bytes.data(), size) != size) bytes.clear();
  return bytes;
}

// Callback for TransformOptions::index_sink. `user` must be the vector set as index_user; the
// block is copied into it and replaces what it held.
void KeepIndex(const uint8_t* block, uint32_t size, void* user) {
  static_cast<std::vector<uint8_t>*>(user)->assign(block, block + size);
}

// Explains why an exact turn is impossible. Partial MCUs can sit only at the right and bottom
// edges: a height of 50 with 16-line MCUs leaves 2 lines in the last row. Turning by 90 would
// bring that row to the left edge, 270 would bring the partial column to the top, and 180 can move
// either, so the text names both.
std::string EdgeReason(const zul::jpeg::TransformReport& r, int32_t angle) {
  char text[256];
  std::snprintf(text, sizeof text,
                "%dx%d with %dx%d MCUs cannot turn %d exactly: its partial MCU %s would move to the %s "
                "(use --trim to drop it)",
                r.source_width, r.source_height, r.mcu_width, r.mcu_height, angle,
                angle == 90    ? "row"
                : angle == 270 ? "column"
                               : "row or column",
                angle == 90    ? "left edge"
                : angle == 270 ? "top edge"
                               : "top-left");
  return text;
}

// Last step of both the transform and the append. The clock is read after the write, so the
// printed time covers reading IN, the work and writing OUT. The success lines appear only once the
// output is written.
int Finish(const Args& a, const std::vector<uint8_t>& jpeg, int32_t width, int32_t height,
           std::chrono::steady_clock::time_point start) {
  const zultool::OutputResult written = zultool::WriteOutput(a.out, jpeg.data(), jpeg.size());
  if (written.code != 0) return Fail(std::string("cannot write ") + a.out, written.code);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  zultool::PrintResult(0);
  std::printf("%dx%d\n%lld bytes\n%.1f ms\n", width, height, static_cast<long long>(written.size), ms);
  return 0;
}

// Frame header height of a JPEG in memory, rewritten in place.
bool SetFrameHeight(std::vector<uint8_t>* jpeg, long height) {
  uint8_t* p = jpeg->data();
  const size_t n = jpeg->size();
  size_t i = 2;
  while (i + 9 <= n && p[i] == 0xFF) {
    const uint8_t marker = p[i + 1];
    const size_t length = (static_cast<size_t>(p[i + 2]) << 8) | p[i + 3];
    // Covers SOF0 to SOF2. After the marker come two length bytes and one precision byte, which
    // puts the big-endian height at i + 5: 1234 is stored as 0x04 0xD2.
    if (marker >= 0xC0 && marker <= 0xC2) {
      p[i + 5] = static_cast<uint8_t>(height >> 8);
      p[i + 6] = static_cast<uint8_t>(height);
      return true;
    }
    // Reaching the scan header first means there is no frame header to patch. A length below 2
    // cannot be a valid segment, so the walk ends there as well.
    if (length < 2 || marker == 0xDA) return false;
    i += 2 + length;
  }
  return false;
}

// Width, height and MCU height of a JPEG in memory; false when no decoder
// can be made on it.
bool Measure(const uint8_t* data, size_t size, MDWord* width, MDWord* height, MDWord* mcu_height) {
  HMSTREAM stream = MStreamOpenFromMemoryBlock(const_cast<uint8_t*>(data), static_cast<MLong>(size));
  if (!stream) return false;
  VOG_JpgDecoderParam param = {};
  param.hStream = stream;
  VOG_JPGDECODER decoder = nullptr;
  MDWord pair[2] = {0, 0}, mcu[2] = {0, 0};
  // The chain stops at the first failure, so the properties are queried only on a decoder that was
  // created. The pairs start as zeros, which keeps the outputs defined, but the caller must not
  // use them when this returns false.
  bool ok = vogJpgDecoderCreate(&decoder, &param) == VOG_JPG_OK &&
            vogJpgDecoderGetProp(decoder, VX_JPG_DECODER_PROP_IMG_SIZE, pair, sizeof pair) == VOG_JPG_OK &&
            vogJpgDecoderGetProp(decoder, VX_JPG_DECODER_PROP_MCU_SIZE, mcu, sizeof mcu) == VOG_JPG_OK;
  if (decoder) vogJpgDecoderDestroy(decoder);
  MStreamClose(stream);
  *width = pair[0];
  *height = pair[1];
  *mcu_height = mcu[1];
  return ok;
}

// Joins the files in memory: measures both, checks that the heights can be added, lets the encoder
// library attach OTHER's data to a copy of IN, then patches the height to the sum.
int RunAppend(const Args& a, zultool::ByteBuffer& first, std::chrono::steady_clock::time_point start) {
  zultool::ByteBuffer second;
  if (zultool::ReadWholeFile(a.append, &second) != 0) return Fail(std::string("cannot read ") + a.append, 4104);
  MDWord w1, h1, m1, w2, h2, m2;
  if (!Measure(first.data(), first.size, &w1, &h1, &m1))
    return Fail(std::string("cannot decode ") + a.in, VOG_JPG_ERR_BAD_DATA);
  if (!Measure(second.data(), second.size, &w2, &h2, &m2))
    return Fail(std::string("cannot decode ") + a.append, VOG_JPG_ERR_BAD_DATA);
  // OTHER's rows can only begin on an MCU boundary; otherwise the padding lines of IN's last row
  // would show up inside the picture. With 16-line MCUs a height of 480 passes, while 488 leaves 8
  // and is refused. OTHER's own height may be partial because its last row stays at the bottom.
  if (h1 % m1 != 0) {
    return Fail(
        std::string(a.in) + ": its height " + std::to_string(h1) + " is not whole MCU rows of " + std::to_string(m1),
        VOG_JPG_ERR_UNSUPPORTED);
  }
  if (static_cast<long>(h1) + h2 > kMaxHeight) return Fail("the summed height passes 65535", VOG_JPG_ERR_UNSUPPORTED);
  // Has room for both files in full. `length` goes in as the size of IN's bytes and is taken
  // afterwards as the joined length, which the resize below uses to drop the unused tail.
  std::vector<uint8_t> joined(first.size + second.size);
  std::memcpy(joined.data(), first.data(), first.size);
  MDWord length = static_cast<MDWord>(first.size);
  const MDWord rc = vogJpgEncoderAttachStream(joined.data(), &length, a.attachable ? 1 : 0, second.data(),
                                              static_cast<MDWord>(second.size));
  if (rc != VOG_JPG_OK) {
    return Fail(
        "cannot append: both files need attachment records (written with --attachable), the same width, "
        "sampling and tables",
        rc);
  }
  joined.resize(length);
  if (!SetFrameHeight(&joined, static_cast<long>(h1 + h2))) return Fail("no frame header", VOG_JPG_ERR_BAD_DATA);
  return Finish(a, joined, static_cast<int32_t>(w1), static_cast<int32_t>(h1 + h2), start);
}

// Runs the whole command. The append path branches off once IN is read; otherwise a decoder on IN
// feeds LosslessTransform, which writes to a memory stream, and files are written only after that
// has succeeded.
int RunTransform(int argc, char** argv) {
  Args a;
  if (!Parse(argc, argv, &a)) return zultool::UsageError("invalid or conflicting arguments");
  const auto start = std::chrono::steady_clock::now();
  zultool::ByteBuffer jpeg;
  if (zultool::ReadWholeFile(a.in, &jpeg) != 0) return Fail(std::string("cannot read ") + a.in, 4104);
  if (a.append) return RunAppend(a, jpeg, start);

  HMSTREAM in = MStreamOpenFromMemoryBlock(jpeg.data(), static_cast<MLong>(jpeg.size));
  HMSTREAM out = MStreamOpenFromMemoryBlock(nullptr, 0);
  // Either stream may have failed alone, so the other one is closed before leaving.
  if (!in || !out) {
    if (in) MStreamClose(in);
    if (out) MStreamClose(out);
    return Fail("out of memory", VOG_JPG_ERR_NOMEM);
  }
  VOG_JpgDecoderParam param = {};
  param.hStream = in;
  VOG_JPGDECODER decoder = nullptr;
  MDWord rc = vogJpgDecoderCreate(&decoder, &param);
  // The options below hold raw pointers to this vector and to `index`, so both must outlive the
  // LosslessTransform call.
  const std::vector<uint8_t> metadata = a.copy_all ? MetadataSegments(jpeg.data(), jpeg.size) : std::vector<uint8_t>();
  std::vector<uint8_t> index;
  zul::jpeg::TransformOptions o;
  o.angle = a.angle;
  o.trim = a.trim;
  o.table_mode = a.tables;
  o.restart = static_cast<int32_t>(a.restart);
  o.attachable = a.attachable;
  o.index_interval = a.index ? 1 : 0;
  o.index_sink = KeepIndex;
  o.index_user = &index;
  o.app_data = metadata.empty() ? nullptr : metadata.data();
  o.app_data_size = static_cast<uint32_t>(metadata.size());
  zul::jpeg::TransformReport report;
  if (rc == VOG_JPG_OK) rc = zul::jpeg::LosslessTransform(decoder, out, o, &report);
  if (decoder) vogJpgDecoderDestroy(decoder);
  // The result has to be copied out before the memory stream is closed.
  const std::vector<uint8_t> result = rc == VOG_JPG_OK ? StreamBytes(out) : std::vector<uint8_t>();
  MStreamClose(out);
  MStreamClose(in);
  if (rc != VOG_JPG_OK) {
    switch (report.failure) {
      case zul::jpeg::TransformFailure::kEdge:
        return Fail(EdgeReason(report, a.angle), rc);
      case zul::jpeg::TransformFailure::kTruncated:
        return Fail(std::string(a.in) + ": its data ends before the last MCU (the missing blocks would be grey)", rc);
      case zul::jpeg::TransformFailure::kTables:
        return Fail("the source's Huffman tables cannot code the turned data (use --tables standard)", rc);
      default:
        return Fail(std::string("cannot transform ") + a.in, rc);
    }
  }
  if (result.empty()) return Fail("cannot read the output back", VOG_JPG_ERR_NOMEM);
  // The index is written before the JPEG, so when it cannot be written the command ends with OUT
  // untouched.
  if (a.index) {
    const zultool::OutputResult written = zultool::WriteOutput(a.index, index.data(), index.size());
    if (written.code != 0) return Fail(std::string("cannot write ") + a.index, written.code);
  }
  return Finish(a, result, report.width, report.height, start);
}

}  // namespace

ZUL_TOOL_COMMAND(transform, "transform", RunTransform,
                 "transform IN.jpg [--rotate 90|180|270] [--trim] [--tables standard|source] [--restart N] "
                 "[--attachable] [--index FILE] [--copy none|all] -o OUT.jpg\n"
                 "       zulcodec transform IN.jpg --append OTHER.jpg [--attachable] -o OUT.jpg")
