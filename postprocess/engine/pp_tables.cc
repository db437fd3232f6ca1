// Lookup tables of a post-processing handle: the YUV-to-RGB block (packed
// 32-bit form for the kernels, unpacked halves for the generic path), the
// RGB-to-YUV tables and the luma and chroma maps of range conversion and
// brightness, contrast and saturation. All arithmetic is done in 64 bits.
#include "postprocess/engine/pp_engine_internal.h"

#include <cstdint>
#include <cstring>

#include "postprocess/engine/pp_arith_internal.h"

namespace zul {
namespace pp {

namespace {

// YUV-to-RGB coefficients per colour standard, 16.16.
struct YuvToRgbCoeffs {
  // The offsets gather the terms for chroma centred at 128 and, in limited range, black at 16.
  // BT.601 full red has 128 x 91881 = 11760768 against the stored 11760828. offR and offB are
  // subtracted and offG is added.
  int64_t gain, vr, vg, ub, ug, offR, offG, offB;
};
constexpr YuvToRgbCoeffs kYuvToRgb[4] = {
    /* BT.601 limited */ {76605, 105048, 53510, 132796, 25788, 14671780, 8924535, 18223517},
    /* BT.601 full */ {65536, 91881, 46802, 116130, 22554, 11760828, 8877496, 14864613},
    /* BT.709 limited */ {76605, 117952, 35062, 138982, 14031, 16323497, 5058226, 19015401},
    /* BT.709 full */ {65536, 103206, 30677, 121609, 12275, 13210380, 5497894, 15565901},
};

// RGB-to-YUV coefficients per colour standard, 16.16.
struct RgbToYuvCoeffs {
  // Only one positive chroma weight is kept, bu; the other chroma weights are stored as magnitudes
  // and negated when the tables are built.
  int32_t ry, gy, by, ru, gu, bu, gv, bv;
};
constexpr RgbToYuvCoeffs kRgbToYuv[4] = {
    /* BT.601 limited */ {16763, 32910, 6391, 9676, 18999, 28672, 24012, 4663},
    /* BT.601 full */ {19595, 38470, 7471, 11058, 21710, 32768, 27439, 5329},
    /* BT.709 limited */ {11921, 40095, 4050, 6573, 22099, 28672, 26044, 2629},
    /* BT.709 full */ {13933, 46871, 4732, 7510, 25258, 32768, 29766, 3005},
};

// Brightness, contrast and saturation in the form the tables use.
struct Adjustment {
  int64_t b, k, s;  // k and s halved when negative
  // The factor is in 1/256 units, so 256 leaves the coefficient as it is.
  int64_t Contrast(int64_t x) const { return MulQ8(256 + 4 * k, x); }
  int64_t Saturate(int64_t x) const { return MulQ8(256 + 4 * s, x); }
  int64_t Pivot(int64_t o, int64_t c) const {
    // Saturation changes the chroma slope, and this shift keeps the result at chroma 128 in place.
    // With s = 32 the slope grows by half, adding 64 x c at 128, and 4 x 32 x c / 2 = 64 x c is
    // taken off. Callers pass c with the sign of the slope, or 0 for luma.
    const int64_t o1 = o + ((-4 * s * c) >> 1);
    // Contrast scales around mid-level 128, which is 0x800000 in 16.16.
    return o1 + MulQ8(-4 * k, 0x800000 - o1);
  }
};

Adjustment MakeAdjustment(const PPJob& job) {
  Adjustment a;
  a.b = job.lBrightness;
  // Halving fits the negative side to the factor 256 + 4 x k: a setting of -128 becomes -64 and
  // gives exactly 0, while 128 stays and gives 768.
  a.k = job.lContrast < 0 ? (job.lContrast >> 1) : job.lContrast;
  a.s = job.lSaturation < 0 ? (job.lSaturation >> 1) : job.lSaturation;
  return a;
}

void BuildYuvToRgb(const PPJob& job, PPTables* t) {
  const YuvToRgbCoeffs& c = kYuvToRgb[job.src.dwStandard & 3];
  const Adjustment a = MakeAdjustment(job);
  const int64_t slope = a.Contrast(c.gain);
  const int64_t vr = a.Contrast(a.Saturate(c.vr));
  const int64_t vg = a.Contrast(a.Saturate(c.vg));
  const int64_t ub = a.Contrast(a.Saturate(c.ub));
  const int64_t ug = a.Contrast(a.Saturate(c.ug));
  const int64_t offR = a.Pivot(c.gain * a.b - c.offR, c.vr);
  // Green takes its rounding half here, before the pivot; red and blue add theirs when the table
  // entries are made.
  const int64_t offG = a.Pivot(c.gain * a.b + c.offG + 0x8000, -(c.vg + c.ug));
  const int64_t offB = a.Pivot(c.gain * a.b - c.offB, c.ub);

  const bool is16 = job.dst.dwBitsPerPixel == 16;
  t->b16Bit = is16 ? 1u : 0u;
  uint8_t* block = t->abBlock;
  uint32_t tableStart;
  // The bias of 512 keeps indices positive for channel values down to -512, which then land in the
  // zero part of the clamp block.
  int64_t biasR = 512LL * 65536, biasG = 512LL * 65536, biasB = 512LL * 65536;
  if (is16) {
    // The 5-bit clamp is indexed by (512 + value) >> 3, so its ramp starts at 64: value 200 gives
    // 89 and the entry 25. The 6-bit clamp follows at 160 and is indexed by (1152 + value) >> 2:
    // 200 gives 338, entry 178 of that part, which holds 50.
    for (int i = 0; i < 160; ++i) block[i] = static_cast<uint8_t>(i < 64 ? 0 : (i > 95 ? 31 : i - 64));
    for (int i = 0; i < 320; ++i)
      block[160 + i] = static_cast<uint8_t>(i < 128 ? 0 : (i > 191 ? 63 : i - 128));
    tableStart = 480;
    // A 6-bit channel indexes from the start of the block (bias 288 x 4).
    if (job.dst.dwMaskWidth[0] == 6) biasR = 288LL * 65536 * 4;
    if (job.dst.dwMaskWidth[1] == 6) biasG = 288LL * 65536 * 4;
    if (job.dst.dwMaskWidth[2] == 6) biasB = 288LL * 65536 * 4;
  } else {
    for (int i = 0; i < 1280; ++i) block[i] = Clamp255(i - 512);
    tableStart = 1280;
  }
  uint32_t* y = reinterpret_cast<uint32_t*>(block + tableStart);
  uint32_t* u = y + 256;
  uint32_t* v = u + 256;
  for (int64_t i = 0; i < 256; ++i) {
    // Y entries have 20 fractional bits. The chroma halves keep 4, and packing a half into the
    // upper 16 bits gives it the same scale.
    t->llY[i] = 16 * i * slope;
    t->llUHigh[i] = (biasB + offB + 0x8000 + i * ub) >> 12;
    // This half is zero or negative and wraps when packed: -6 is stored as 0xFFFA. Adding the low
    // half of V, which holds the green bias, brings the sum back into range.
    t->llULow[i] = (-i * ug) >> 12;
    t->llVHigh[i] = (biasR + offR + 0x8000 + i * vr) >> 12;
    t->llVLow[i] = (biasG + offG - i * vg) >> 12;
    // Packed form: 32-bit unsigned with wrap-around.
    y[i] = static_cast<uint32_t>(t->llY[i]);
    u[i] = (static_cast<uint32_t>(t->llUHigh[i]) << 16) | (static_cast<uint32_t>(t->llULow[i]) & 0xFFFFu);
    v[i] = (static_cast<uint32_t>(t->llVHigh[i]) << 16) | (static_cast<uint32_t>(t->llVLow[i]) & 0xFFFFu);
  }
  const int64_t line[4][2] = {{biasB + offB + 0x8000, ub}, {0, -ug}, {biasR + offR + 0x8000, vr},
                              {biasG + offG, -vg}};
  t->bChromaLine = 1;
  for (int h = 0; h < 4; ++h) {
    // Only entries 0 and 255 are tested, since a straight line has its extremes at its ends.
    for (int64_t i = 0; i < 256; i += 255) {
      const int64_t x = line[h][0] + i * line[h][1];
      if (x < INT32_MIN || x > INT32_MAX) t->bChromaLine = 0;
    }
    if (line[h][1] < INT32_MIN || line[h][1] > INT32_MAX) t->bChromaLine = 0;
    t->alChromaLine[h][0] = static_cast<int32_t>(line[h][0]);
    t->alChromaLine[h][1] = static_cast<int32_t>(line[h][1]);
  }
  // These pointers lead into this same record, so a PPTables copied by value would still point at
  // the block of the original.
  t->pClamp = block;
  t->pY = y;
  t->pU = u;
  t->pV = v;
}

void BuildRgbToYuv(const PPJob& job, PPTables* t) {
  const RgbToYuvCoeffs& c = kRgbToYuv[job.dst.dwStandard & 3];
  // The black level goes into table 0 alone, so a sum of the three luma tables contains it once.
  // The chroma centre of 128 likewise sits only in table 5.
  const int32_t yOffset = IsFullRange(job.dst.dwStandard) ? 0 : (16 << 16);
  for (int32_t i = 0; i < 256; ++i) {
    t->alRgbToYuv[0][i] = i * c.ry + yOffset;
    t->alRgbToYuv[1][i] = i * c.gy;
    t->alRgbToYuv[2][i] = i * c.by;
    t->alRgbToYuv[3][i] = -i * c.ru;
    t->alRgbToYuv[4][i] = -i * c.gu;
    t->alRgbToYuv[5][i] = (128 << 16) + i * c.bu;
    t->alRgbToYuv[6][i] = -i * c.gv;
    t->alRgbToYuv[7][i] = -i * c.bv;
  }
}

void BuildMap(int64_t slope, int64_t offset, uint8_t* map) {
  // Rounds to nearest and clamps. For limited to full range, slope 76608 and offset -1225728 take
  // 16 to 0, 235 to 255, and anything below 16 to 0.
  for (int64_t i = 0; i < 256; ++i) map[i] = Clamp255((offset + 0x8000 + i * slope) >> 16);
}

void BuildYuvMaps(const PPJob& job, PPTables* t) {
  const Adjustment a = MakeAdjustment(job);
  // Only the range bit matters here: a job that differs just in BT.601 against BT.709 gets no
  // matrix conversion from these maps.
  const bool srcFull = IsFullRange(job.src.dwStandard);
  const bool dstFull = IsFullRange(job.dst.dwStandard);
  const int64_t b16 = a.b * 65536;
  if (srcFull && !dstFull) {
    // Luma passes 0 to Pivot and so ignores saturation, while the chroma map leaves out
    // brightness. Chroma 128 stays put: 128 x 57344 + 16 x 65536 is exactly 128 x 65536.
    BuildMap(a.Contrast(56066), a.Pivot(16 * 65536 + b16, 0), t->abMapY);
    BuildMap(a.Contrast(a.Saturate(57344)), a.Pivot(16 * 65536, 57344), t->abMapC);
  } else if (!srcFull && dstFull) {
    BuildMap(a.Contrast(76608), a.Pivot(b16 - 1225728, 0), t->abMapY);
    BuildMap(a.Contrast(a.Saturate(74901)), a.Pivot(-1198372, 74901), t->abMapC);
  } else {
    BuildMap(a.Contrast(65536), a.Pivot(b16, 0), t->abMapY);
    BuildMap(a.Contrast(a.Saturate(65536)), a.Pivot(0, 65536), t->abMapC);
  }
}

// Every channel index of the packed arithmetic is monotone in y, u and v,
// so the extreme entries decide whether some (y, u, v) leaves its clamp
// block or borrows between the packed halves.
bool PackedArithmeticOutOfRange(const PPJob& job, const PPTables& t) {
  const bool is16 = t.b16Bit != 0;
  // A 6-bit channel drops 2 bits and a 5-bit one 3, matching the clamp parts laid out by
  // BuildYuvToRgb.
  const int64_t shiftR = is16 ? (job.dst.dwMaskWidth[0] == 6 ? 2 : 3) : 0;
  const int64_t shiftG = is16 ? (job.dst.dwMaskWidth[1] == 6 ? 2 : 3) : 0;
  const int64_t shiftB = is16 ? (job.dst.dwMaskWidth[2] == 6 ? 2 : 3) : 0;
  auto blockRange = [&](int64_t shift, int64_t* lo, int64_t* hi) {
    if (!is16) {
      *lo = 0;
      *hi = 1280;
    } else if (shift == 2) {
      *lo = 160;
      *hi = 480;
    } else {
      *lo = 0;
      *hi = 160;
    }
  };
  const uint32_t ext[2] = {0, 255};
  for (uint32_t yi : ext) {
    for (uint32_t ui : ext) {
      for (uint32_t vi : ext) {
        // The two green parts are added in the low 16 bits of the packed words. A sum outside 0 to
        // 0xFFFF would borrow from or carry into the upper half.
        const int64_t lowSum = t.llULow[ui] + t.llVLow[vi];
        if (lowSum < 0 || lowSum > 0xFFFF) return true;
        const PPRgbIndex idx = YuvToRgbIndex(t, yi, ui, vi);
        const int64_t ch[3] = {idx.llRed >> shiftR, idx.llGreen >> shiftG, idx.llBlue >> shiftB};
        const int64_t sh[3] = {shiftR, shiftG, shiftB};
        for (int c = 0; c < 3; ++c) {
          int64_t lo, hi;
          blockRange(sh[c], &lo, &hi);
          if (ch[c] < lo || ch[c] >= hi) return true;
        }
        // The 32-bit sums themselves must not wrap.
        const int64_t sums[3] = {t.llUHigh[ui] * 65536 + (t.llULow[ui] & 0xFFFF) + t.llY[yi],
                                 t.llVHigh[vi] * 65536 + (t.llVLow[vi] & 0xFFFF) + t.llY[yi],
                                 lowSum * 65536 + t.llY[yi]};
        for (int64_t s : sums)
          if (s < 0 || s > 0xFFFFFFFFLL) return true;
      }
    }
  }
  return false;
}

}  // namespace

bool BuildTables(PPJob* job, PPTables* t) {
  // Clearing first leaves the tables of the other conversion kinds at zero. dwKind and bAdjust
  // must be set in the job before this call.
  std::memset(t, 0, sizeof(*t));
  t->dwKind = job->dwKind;
  switch (job->dwKind) {
    case kKindYuvToRgb:
      BuildYuvToRgb(*job, t);
      // The check reads the finished tables, so it has to follow the build. Other kinds leave
      // bWide as it was.
      job->bWide = PackedArithmeticOutOfRange(*job, *t) ? 1u : 0u;
      break;
    case kKindRgbToYuv:
      BuildRgbToYuv(*job, t);
      break;
    case kKindYuvToYuv:
      if (job->bAdjust) BuildYuvMaps(*job, t);
      break;
    default:
      break;
  }
  return true;
}

}  // namespace pp
}  // namespace zul
