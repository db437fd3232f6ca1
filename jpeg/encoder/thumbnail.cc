// The reduced picture: while a thumbnail scale is set and a buffer is bound,
// every block coded from pixels is also inverse transformed at 1/1 to 1/8
// size (with the decoder's scaled transforms) into the caller's buffer, so
// the caller gets a preview of what a decoder will see without decoding.
// The buffer's bounds are fixed when it is bound; every write is clipped to
// them.
#include <cstring>

#include "jpeg/common/idct_internal.h"
#include "jpeg/encoder/encoder_internal.h"

namespace zul::jpeg::enc {

void SelectThumbnailTransforms(JpgEncoder* enc, uint32_t cpu_features) {
  const zul::IdctKernels kernels = zul::SelectIdctKernels(cpu_features);
  for (int e = 0; e < 4; ++e) enc->idct[e] = kernels.byScale[e];
}

void BuildThumbnailDequant(JpgEncoder* enc) {
  if (enc->thumb_scale < 0) return;
  const MShort* weights = jpg_idct_scale_tbl + 64 * enc->thumb_scale;
  for (int t = 0; t < 4; ++t) {
    for (int k = 0; k < 64; ++k) enc->thumb_deq[t][k] = static_cast<MLong>(enc->quant[t][k]) * weights[k];
  }
}

void ThumbnailSize(const JpgEncoder* enc, int32_t* width, int32_t* height) {
  const int32_t mw = enc->mcu_width;
  const int32_t mh = enc->mcu_height;
  *width = (((enc->width + mw - 1) / mw) * mw) >> enc->thumb_scale;
  *height = (((enc->height + mh - 1) / mh) * mh) >> enc->thumb_scale;
}

void ThumbnailBlock(JpgEncoder* enc, JpgEncComponent* c, int16_t* coef, int32_t x, int32_t y) {
  const int e = enc->thumb_scale;
  const int32_t n = 8 >> e;
  alignas(16) MByte samples[64];
  MLong workspace[64];
  enc->idct[e](samples, coef, 1, 8, enc->thumb_deq[c->quant_table & 3], 0, c->last_nonzero, workspace);
  const int32_t tx = x >> e;
  const int32_t ty = c->thumb_row + (y >> e);
  for (int32_t j = 0; j < n; ++j) {
    const int32_t row = ty + j;
    if (row < 0 || row >= c->thumb_rows) break;
    MByte* out = c->thumb_plane + static_cast<ptrdiff_t>(row) * c->thumb_pitch;
    for (int32_t i = 0; i < n && tx + i < c->thumb_width; ++i) {
      MByte* at = out + static_cast<ptrdiff_t>(tx + i) * c->thumb_step;
      at[0] = samples[8 * j + i];
      if (c->thumb_double) at[c->thumb_double] = samples[8 * j + i];
    }
  }
}

void AdvanceThumbnailRows(JpgEncoder* enc, int32_t lines) {
  if (enc->thumb_scale < 0 || !enc->thumb_bound) return;
  const int32_t rows = lines >> enc->thumb_scale;
  for (int i = 0; i < enc->component_count; ++i) {
    JpgEncComponent& c = enc->components[i];
    c.thumb_row += rows * c.v / enc->v_max;
  }
}

}  // namespace zul::jpeg::enc

using namespace zul::jpeg::enc;

ZUL_CAPI MDWord JpgSetThumbnailBuffer(JpgEncoder* pEncoder, const VOG_JpgMCUBuffers* pValue) {
  if (!pEncoder || !pValue) return VOG_JPG_ERR_PARAM;
  JpgEncoder* enc = pEncoder;
  // The bounds come from the thumbnail size, which needs a scale and a
  // known height.
  if (enc->thumb_scale < 0 || enc->height_unknown || enc->height < 1) return VOG_JPG_ERR_PARAM;
  const uint32_t t = enc->raw_type;
  const bool planar = t <= 4 || t == 21 || t == 22;
  const bool packed = t >= 7 && t <= 15;
  if (!planar && !packed) return VOG_JPG_ERR_UNSUPPORTED;
  if (!pValue->ppPlanes || !pValue->plPitches || !pValue->ppPlanes[0]) return VOG_JPG_ERR_PARAM;
  int32_t tw, th;
  ThumbnailSize(enc, &tw, &th);
  MByte* const* planes = pValue->ppPlanes;
  const MLong* pitches = pValue->plPitches;
  JpgEncComponent bound[kMaxComponents];
  for (int i = 0; i < enc->component_count; ++i) {
    JpgEncComponent& c = bound[i];
    const JpgEncComponent& src = enc->components[i];
    c.thumb_width = tw * src.h / enc->h_max;
    c.thumb_rows = th * src.v / enc->v_max;
    c.thumb_step = jpg_yccrun_tbl[3 * t + i];
    c.thumb_row = 0;
    c.thumb_double = 0;
    int32_t offset = 0;  // byte of the component inside a packed group
    if (planar) {
      c.thumb_plane = planes[i];
      c.thumb_pitch = pitches[i];
    } else {
      const int32_t p0 = pitches[0];
      c.thumb_pitch = p0;
      if (t <= 10) {
        static const uint8_t kOffsets[4][3] = {{0, 1, 3}, {1, 0, 2}, {0, 3, 1}, {1, 2, 0}};
        offset = kOffsets[t - 7][i];
        if (i > 0 && enc->sampling == VOG_JPG_SAMPLING_YUV420) {
          // Chroma of row pairs: written on both rows of the pair.
          c.thumb_pitch = 2 * p0;
          c.thumb_double = p0;
        }
      } else if (t <= 14) {
        const int luma = t <= 12 ? 0 : 1;
        const bool u_first = t == 11 || t == 13;
        offset = i == 0 ? luma : 1 - luma;
        if (i > 0) {
          c.thumb_pitch = 2 * p0;
          // The component of the odd rows starts one row down.
          const bool odd_rows = (i == 1) != u_first;
          c.thumb_plane = planes[0] + offset + (odd_rows ? p0 : 0);
        }
      } else {
        offset = i;
      }
      if (!(t >= 11 && t <= 14 && i > 0)) c.thumb_plane = planes[0] + offset;
    }
    if (!c.thumb_plane || c.thumb_pitch < 1) return VOG_JPG_ERR_PARAM;
    // Each row's samples must fit one row of the plane (packed chroma on
    // every other row: one row of plane 0), or rows would overlap and the
    // last one run past the bounds.
    const bool pair_rows = packed && i > 0 && c.thumb_pitch == 2 * pitches[0];
    const int64_t row_limit = pair_rows ? pitches[0] : c.thumb_pitch;
    const int64_t span = static_cast<int64_t>(c.thumb_width - 1) * c.thumb_step + offset + 1;
    if (c.thumb_width > 0 && span > row_limit) return VOG_JPG_ERR_PARAM;
  }
  for (int i = 0; i < enc->component_count; ++i) {
    JpgEncComponent& c = enc->components[i];
    c.thumb_plane = bound[i].thumb_plane;
    c.thumb_pitch = bound[i].thumb_pitch;
    c.thumb_step = bound[i].thumb_step;
    c.thumb_width = bound[i].thumb_width;
    c.thumb_rows = bound[i].thumb_rows;
    c.thumb_row = 0;
    c.thumb_double = bound[i].thumb_double;
  }
  enc->thumb_width = tw;
  enc->thumb_height = th;
  enc->thumb_bound = true;
  return VOG_JPG_OK;
}
