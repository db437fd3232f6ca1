// Fuzz target of transcoding: hostile pairs for appending, and hostile
// sources re-coded and turned.
// Layout: one selector byte, then
//   selector bit 0 clear: 4 bytes first length N (little-endian), N bytes
//     first JPEG, the rest the second; appended in a buffer of both lengths
//     (bit 1: keep the result attachable);
//   selector bit 0 set: a source JPEG, re-coded with table mode
//     (selector >> 1) % 3 through the stream layer, through the coefficient
//     layer, and turned by the lossless routine at every angle (bit 3: trim).
// Output goes to memory streams of a fixed capacity; sources above 4096 MCUs
// are skipped.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "jpeg/encoder/lossless_transform.h"
#include "zul/jpg_decoder.h"
#include "zul/jpg_encoder.h"
#include "zul/zul_stream.h"

namespace {

constexpr uint64_t kMaxMcus = 4096;
constexpr size_t kOutputCapacity = 1u << 20;

void Append(const uint8_t* data, size_t size, bool keep) {
  if (size < 4) return;
  const uint32_t first = uint32_t{data[0]} | uint32_t{data[1]} << 8 | uint32_t{data[2]} << 16 | uint32_t{data[3]} << 24;
  data += 4;
  size -= 4;
  if (first > size) return;
  const uint32_t second = static_cast<uint32_t>(size - first);
  // The first buffer with room for both, and a canary behind.
  std::vector<uint8_t> buffer(size_t{first} + second + 16, 0xA5);
  std::memcpy(buffer.data(), data, first);
  std::vector<uint8_t> other(data + first, data + size);
  MDWord length = first;
  const MDWord rc = vogJpgEncoderAttachStream(buffer.data(), &length, keep ? 1 : 0, other.data(), second);
  if (rc != VOG_JPG_OK && (length != first || std::memcmp(buffer.data(), data, first) != 0)) __builtin_trap();
  if (length > size_t{first} + second) __builtin_trap();
  for (size_t i = size_t{first} + second; i < buffer.size(); ++i) {
    if (buffer[i] != 0xA5) __builtin_trap();
  }
}

struct Source {
  HMSTREAM in = nullptr;
  VOG_JPGDECODER dec = nullptr;
  MDWord counts[2] = {0, 0};
  MDWord blocks = 0;

  bool Open(const uint8_t* data, size_t size) {
    in = MStreamOpenFromMemoryBlock(const_cast<uint8_t*>(data), static_cast<MLong>(size));
    if (!in) return false;
    VOG_JpgDecoderParam param = {};
    param.hStream = in;
    if (vogJpgDecoderCreate(&dec, &param) != VOG_JPG_OK) return false;
    if (vogJpgDecoderGetProp(dec, VX_JPG_DECODER_PROP_MCU_COUNT, counts, sizeof counts) != VOG_JPG_OK) return false;
    if (vogJpgDecoderGetProp(dec, VX_JPG_DECODER_PROP_BLOCKS_PER_MCU, &blocks, sizeof blocks) != VOG_JPG_OK)
      return false;
    return uint64_t{counts[0]} * counts[1] <= kMaxMcus;
  }
  ~Source() {
    if (dec) vogJpgDecoderDestroy(dec);
    if (in) MStreamClose(in);
  }
};

// Layer 0, or layer 1 MCU row by MCU row from the decoder's coefficients.
void Recode(const uint8_t* data, size_t size, MDWord mode, bool coefficients, std::vector<uint8_t>* out) {
  Source s;
  if (!s.Open(data, size)) return;
  HMSTREAM stream = MStreamOpenFromMemoryBlock(out->data(), static_cast<MLong>(out->size()));
  if (!stream) return;
  VOG_JpgEncoderHandle enc = nullptr;
  if (vogJpgEncoderCreateFromDecoder(&enc, s.dec, stream, mode) == VOG_JPG_OK) {
    if (!coefficients) {
      VOG_JpgMCURequest position = {VOG_JPG_LAYER_STREAM, 0, 0, 0, nullptr};
      if (vogJpgDecoderReadMCUs(s.dec, &position) == VOG_JPG_OK) {
        VOG_JpgMCURequest req = {VOG_JPG_LAYER_STREAM, static_cast<MLong>(s.counts[0] * s.counts[1]), 0, 0, s.dec};
        vogJpgEncoderWriteMCUs(enc, &req);
      }
    } else {
      std::vector<int16_t> row(size_t{s.counts[0]} * s.blocks * 64);
      MByte* planes[3] = {reinterpret_cast<MByte*>(row.data()), nullptr, nullptr};
      for (MDWord r = 0; r < s.counts[1]; ++r) {
        MLong pitches[3] = {static_cast<MLong>(row.size()), 0, 0};
        VOG_JpgMCUBuffers buffers = {planes, pitches};
        VOG_JpgMCURequest read = {VOG_JPG_LAYER_COEF, static_cast<MLong>(s.counts[0]), 0, r, &buffers};
        if (vogJpgDecoderReadMCUs(s.dec, &read) != VOG_JPG_OK) break;
        pitches[0] *= 2;
        VOG_JpgMCURequest write = {VOG_JPG_LAYER_COEF, static_cast<MLong>(s.counts[0]), 0, r, &buffers};
        if (vogJpgEncoderWriteMCUs(enc, &write) != VOG_JPG_OK) break;
      }
    }
    // Destroying the decoder first finishes and destroys the encoder too.
    if (coefficients) {
      vogJpgDecoderDestroy(s.dec);
      s.dec = nullptr;
    } else {
      vogJpgEncoderDestroy(enc);
    }
  }
  MStreamClose(stream);
}

void Turn(const uint8_t* data, size_t size, MDWord mode, int angle, bool trim, std::vector<uint8_t>* out) {
  Source s;
  if (!s.Open(data, size)) return;
  HMSTREAM stream = MStreamOpenFromMemoryBlock(out->data(), static_cast<MLong>(out->size()));
  if (!stream) return;
  zul::jpeg::TransformOptions o;
  o.angle = angle;
  o.trim = trim;
  o.table_mode = mode;
  o.index_interval = angle == 90 ? 1 : 0;
  zul::jpeg::TransformReport report;
  zul::jpeg::LosslessTransform(s.dec, stream, o, &report);
  MStreamClose(stream);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t selector = data[0];
  if (!(selector & 1)) {
    Append(data + 1, size - 1, (selector & 2) != 0);
    return 0;
  }
  const MDWord mode = (selector >> 1) % 3;
  std::vector<uint8_t> out(kOutputCapacity);
  Recode(data + 1, size - 1, mode, false, &out);
  Recode(data + 1, size - 1, mode, true, &out);
  for (int angle : {0, 90, 180, 270}) Turn(data + 1, size - 1, mode, angle, (selector & 8) != 0, &out);
  return 0;
}
