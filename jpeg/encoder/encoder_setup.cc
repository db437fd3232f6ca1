// Encoder set-up: component layout and MCU geometry per sampling type, the
// quality rule and its quality class, the FDCT multipliers of the
// quantisation tables, and the Huffman encoding tables (ITU-T T.81 Annex C).
#include <cstring>

#include "jpeg/encoder/encoder_internal.h"

namespace zul::jpeg::enc {
namespace {

// Prepares the encoder state that later stages read, all of it held in JpgEncoder. SetupComponents
// picks a layout, then LayoutBlocks and ComputeGeometry derive the blocks of an MCU and the image
// size in MCUs. SetQuality scales the two standard quantisation tables and turns them into FDCT
// multipliers, while InstallStandardHuffman loads specs and assigns their codes. SetQuality and
// InstallStandardHuffman walk the components in use, so the component count and table selectors
// must be set before they run.
struct SamplingLayout {
  int32_t components;
  int32_t luma_h;
  int32_t luma_v;
};

// Sampling types 0..4: 4:2:0, chroma half width, chroma half height, 4:4:4,
// grey. Chroma is always 1x1.
constexpr SamplingLayout kLayouts[5] = {
    {3, 2, 2}, {3, 2, 1}, {3, 1, 2}, {3, 1, 1}, {1, 1, 1},
};

inline int32_t CeilDiv(int32_t a, int32_t b) { return (a + b - 1) / b; }

// The lower bound matters at scale 0, where every scaled entry comes out as 0 and must become 1.
// The upper bound keeps the 0xFF mask in BuildMultiplierTable from changing a value.
inline uint16_t ClampQuant(int32_t value) {
  if (value < 1) return 1;
  if (value > 255) return 255;
  return static_cast<uint16_t>(value);
}

}  // namespace

// The size check comes before the narrowing cast, so a huge request fails with null instead of
// being cut to a small block.
void* Allocate(JpgEncoder* enc, size_t size) {
  if (size > UINT32_MAX - 64u) return nullptr;
  return JpgMemAlloc(static_cast<MDWord>(size), enc->mem_alloc, enc->mem_slots, enc->mem_user);
}

void Release(JpgEncoder* enc, void* block) {
  if (block) JpgMemFree(block, enc->mem_free, enc->mem_slots, enc->mem_user);
}

uint32_t SetupComponents(JpgEncoder* enc) {
  if (enc->sampling > 4) return VOG_JPG_ERR_PARAM;
  const SamplingLayout& layout = kLayouts[enc->sampling];
  enc->component_count = layout.components;
  enc->h_max = layout.luma_h;
  enc->v_max = layout.luma_v;
  for (int i = 0; i < kMaxComponents; ++i) {
    JpgEncComponent& c = enc->components[i];
    c.h = i == 0 ? layout.luma_h : 1;
    c.v = i == 0 ? layout.luma_v : 1;
    // This is a pointer, not a copy: multipliers rebuilt later are seen through it, but a changed
    // quant_table needs this assignment again.
    c.fdct_multipliers = enc->multipliers[c.quant_table & 3];
  }
  LayoutBlocks(enc);
  return VOG_JPG_OK;
}

// Blocks are listed component by component, each top to bottom and left to right. For 4:2:0 that
// gives luma at (0,0), (8,0), (0,8), (8,8), then one block for each chroma component, six in all.
void LayoutBlocks(JpgEncoder* enc) {
  int32_t blocks = 0;
  for (int i = 0; i < enc->component_count; ++i) {
    const JpgEncComponent& c = enc->components[i];
    for (int by = 0; by < c.v; ++by) {
      for (int bx = 0; bx < c.h; ++bx) {
        enc->block_component[blocks] = i;
        enc->block_x[blocks] = 8 * bx;
        enc->block_y[blocks] = 8 * by;
        ++blocks;
      }
    }
  }
  enc->blocks_per_mcu = blocks;
  ComputeGeometry(enc);
}

void ComputeGeometry(JpgEncoder* enc) {
  enc->mcu_width = 8 * enc->h_max;
  enc->mcu_height = 8 * enc->v_max;
  // Full counts round down and total counts round up, so a difference means a partial MCU at the
  // edge. A 100x50 image in 4:2:0 has 6 full MCUs of 7 per row and 3 full rows of 4.
  enc->full_mcus_per_row = enc->width / enc->mcu_width;
  enc->full_mcu_rows = enc->height / enc->mcu_height;
  enc->mcus_per_row = CeilDiv(enc->width, enc->mcu_width);
  enc->mcu_rows = CeilDiv(enc->height, enc->mcu_height);
  for (int i = 0; i < enc->component_count; ++i) {
    JpgEncComponent& c = enc->components[i];
    // Multiplying before the rounded-up division keeps odd edges: width 101 at half chroma width
    // gives 51 chroma samples.
    c.sample_width = CeilDiv(enc->width * c.h, enc->h_max);
    c.sample_height = CeilDiv(enc->height * c.v, enc->v_max);
  }
}

int32_t QualityClass(int32_t q) {
  if (q == 100) return 5;
  if (q > 95) return 4;
  if (q >= 94) return 3;
  if (q >= 90) return 2;
  if (q >= 40) return 1;
  return 0;
}

// The result is a percentage for the base tables: quality 25 gives 200, 50 gives 100, 75 gives 50.
// Zero and below are caught first, which also avoids dividing by zero.
int32_t QualityScale(int32_t q) {
  if (q <= 0) return 5000;
  if (q < 50) return 5000 / q;
  if (q < 100) return 200 - 2 * q;
  return 0;
}

void BuildMultiplierTable(const uint16_t* quant, uint16_t* multipliers) {
  for (int k = 0; k < 64; ++k) {
    const uint32_t q = quant[k] & 0xFF;
    multipliers[k] = static_cast<uint16_t>((static_cast<uint32_t>(jpg_invquant_tbl[q]) * jpg_aanscale_tbl[k]) >> 15);
    // The second 64 entries are the rounding terms of the rounding FDCT. 16384 is half of the 1 <<
    // 15 it divides by; entries of 1 use half the AAN scale instead.
    multipliers[64 + k] = static_cast<uint16_t>(quant[k] > 1 ? 16384 : jpg_aanscale_tbl[k] >> 1);
  }
}

void BuildMultipliers(JpgEncoder* enc) {
  // Components that share a table build it once, and a table that no active component selects is
  // left as it was.
  bool done[4] = {false, false, false, false};
  for (int i = 0; i < enc->component_count; ++i) {
    const int t = enc->components[i].quant_table & 3;
    if (done[t]) continue;
    done[t] = true;
    BuildMultiplierTable(enc->quant[t], enc->multipliers[t]);
    enc->quant_pending[t] = true;
  }
}

void SetQuality(JpgEncoder* enc, int32_t q) {
  enc->quality = q;
  enc->quality_class = QualityClass(q);
  const int32_t scale = QualityScale(q);
  // The cap takes effect at quality 20 and below, where the scale is 250 or more; luma keeps
  // coarsening there while chroma stays at 240.
  const int32_t chroma_scale = scale < 240 ? scale : 240;
  for (int k = 0; k < 64; ++k) {
    // Adding 50 rounds to nearest: a base entry of 16 at quality 75 gives (16 * 50 + 50) / 100 =
    // 8.
    enc->quant[0][k] = ClampQuant((jpg_std_luminance_quant_tbl[k] * scale + 50) / 100);
    enc->quant[1][k] = ClampQuant((jpg_std_chrominance_quant_tbl[k] * chroma_scale + 50) / 100);
  }
  BuildMultipliers(enc);
}

void LoadHuffSpec(JpgEncHuffSpec* spec, const uint8_t* bits17, const uint8_t* values) {
  // Entry 0 of the source is skipped, so counts[i] is the number of codes of length i + 1.
  std::memcpy(spec->counts, bits17 + 1, 16);
  uint32_t n = 0;
  for (int i = 0; i < 16; ++i) n += spec->counts[i];
  if (n > 256) n = 256;
  std::memset(spec->symbols, 0, sizeof spec->symbols);
  std::memcpy(spec->symbols, values, n);
  spec->symbol_count = n;
  spec->built = false;
  spec->pending = false;
}

// Assigns canonical codes in symbol order. Work goes into a local table, so the caller's codes
// stay untouched on failure. A length of 0 marks a symbol without a code.
bool BuildHuffmanCodes(const JpgEncHuffSpec& spec, JpgEncHuffCode* codes, bool keep_first) {
  JpgEncHuffCode table[256];
  std::memset(table, 0, sizeof table);
  uint32_t total = 0;
  for (int i = 0; i < 16; ++i) total += spec.counts[i];
  if (total > 256 || total == 0) return false;
  uint32_t code = 0;
  uint32_t p = 0;
  for (int length = 1; length <= 16; ++length) {
    for (uint32_t i = 0; i < spec.counts[length - 1]; ++i, ++p) {
      const uint8_t symbol = spec.symbols[p];
      if (table[symbol].length != 0) {
        // A symbol listed twice: its later code is never used.
        if (!keep_first) return false;
      } else {
        table[symbol].length = static_cast<uint16_t>(length);
        table[symbol].code = static_cast<uint16_t>(code);
      }
      // A skipped duplicate still uses up its code, so the symbols after it keep the codes their
      // position gives them.
      ++code;
    }
    // Codes of one length may not reach the all-ones code (T.81 C.2).
    if (code >= (1u << length)) return false;
    // Two codes of length 2, 00 and 01, leave code at 2; the shift makes 100 the first code of
    // length 3.
    code <<= 1;
  }
  std::memcpy(codes, table, sizeof table);
  return true;
}

uint32_t InstallStandardHuffman(JpgEncoder* enc) {
  LoadHuffSpec(&enc->dc_spec[0], jpg_bits_dc_luminance, jpg_val_dc_luminance);
  LoadHuffSpec(&enc->ac_spec[0], jpg_bits_ac_luminance, jpg_val_ac_luminance);
  LoadHuffSpec(&enc->dc_spec[1], jpg_bits_dc_chrominance, jpg_val_dc_chrominance);
  LoadHuffSpec(&enc->ac_spec[1], jpg_bits_ac_chrominance, jpg_val_ac_chrominance);
  for (int i = 0; i < enc->component_count; ++i) {
    const JpgEncComponent& c = enc->components[i];
    JpgEncHuffSpec* dc = &enc->dc_spec[c.dc_table & 3];
    JpgEncHuffSpec* ac = &enc->ac_spec[c.ac_table & 3];
    // The built flag lets components that share a table skip the second build.
    if (!dc->built) {
      if (!BuildHuffmanCodes(*dc, enc->writer.dc[c.dc_table & 3])) return VOG_JPG_ERR_PARAM;
      dc->built = dc->pending = true;
    }
    if (!ac->built) {
      if (!BuildHuffmanCodes(*ac, enc->writer.ac[c.ac_table & 3])) return VOG_JPG_ERR_PARAM;
      // The entries are derived from the finished codes, so this must follow BuildHuffmanCodes.
      BuildAcEntries(enc->writer.ac[c.ac_table & 3], enc->writer.ac_entries[c.ac_table & 3]);
      ac->built = ac->pending = true;
    }
  }
  return VOG_JPG_OK;
}

}  // namespace zul::jpeg::enc
