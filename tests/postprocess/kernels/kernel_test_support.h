// Test helpers for the conversion kernels: a job built through MPPCreate,
// image sides whose planes end on a guard page (sources) or sit between
// canary margins with a pitch wider than the row (targets), and the kernel
// arguments of one rectangle exactly as the engine's strip processing forms
// them.
#ifndef ZUL_TESTS_POSTPROCESS_KERNEL_TEST_SUPPORT_H
#define ZUL_TESTS_POSTPROCESS_KERNEL_TEST_SUPPORT_H

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "postprocess/engine/pp_engine_internal.h"
#include "postprocess/engine/pp_job_internal.h"
#include "tests/support/guarded_buffer.h"
#include "zul/mpp.h"

namespace zultest {

struct JobDesc {
  uint32_t srcId;
  uint32_t dstId;
  int32_t srcW, srcH;
  int32_t dstW, dstH;  // true target size
  uint32_t resample;   // 2 = bilinear
  uint32_t direction;
  uint32_t blockMode;
  int32_t brightness = 0;
  uint32_t fitMode = 0;
  MRECT srcValid = {0, 0, 0, 0};  // all zero: the whole source
  uint32_t dither = 0;
  uint32_t alpha = 0;
  int32_t contrast = 0;
  int32_t saturation = 0;
  uint32_t stripMode = 0;
};

class Job {
 public:
  explicit Job(const JobDesc& s) : desc_(s) {
    MPIXELINFO dst{s.dstId, MDWord(s.dstW), MDWord(s.dstH), nullptr};
    MPIXELINFO src{s.srcId, MDWord(s.srcW), MDWord(s.srcH), nullptr};
    MPPPARAM prm{};
    prm.dwResampleMode = s.resample;
    prm.dwDirection = s.direction;
    prm.dwBlockMode = s.blockMode;
    prm.lBrightness = s.brightness;
    prm.dwFitMode = s.fitMode;
    prm.rcSrcValid = s.srcValid;
    prm.bDither = s.dither;
    prm.dwAlpha = s.alpha;
    prm.lContrast = s.contrast;
    prm.lSaturation = s.saturation;
    prm.dwStripMode = s.stripMode;
    result_ = MPPCreate(&dst, &src, &prm, &handle_);
  }
  ~Job() { MPPDestroy(handle_); }
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;

  bool ok() const { return result_ == MPP_OK && handle_ != nullptr; }
  MRESULT result() const { return result_; }
  MPPHandle handle() const { return handle_; }
  const zul::pp::PPJob& job() const { return *zul::pp::HandleJob(handle_, 0); }
  const JobDesc& desc() const { return desc_; }

 private:
  JobDesc desc_;
  MPPHandle handle_ = nullptr;
  MRESULT result_ = MPP_ERR_PARAM;
};

// The planes of one image side, in the Y, U, V order and with the plane
// addresses the engine hands to kernels (interleaved layouts at plane 0
// plus the byte offsets, semi-planar U and V one byte apart).
class Side {
 public:
  // guarded: each buffer ends flush against an inaccessible page (tight
  // pitch); otherwise canary margins and a pitch 5 bytes wider than a row,
  // rounded up to whole 32-bit words with `wordPitch` (the buffers start on
  // words too, so the automatic block mode may use its 4x4 job).
  Side(const zul::pp::PPFormat& f, bool guarded, uint32_t seed, bool wordPitch = false)
      : word_pitch_(wordPitch) {
    const int32_t w = f.lWidth, h = f.lHeight;
    const bool semi = f.dwPlanes == 3 && !f.bInterleaved && f.lUnit[1] == 2;
    if (f.dwPlanes != 3) {
      int32_t row = 0;
      for (int p = 0; p < 3; ++p) {
        const int32_t sx = int32_t(f.dwSubX[p] ? f.dwSubX[p] : 1);
        const int32_t unit = f.lUnit[p] > 0 ? f.lUnit[p] : 1;
        const int32_t bytes = (w + sx - 1) / sx * unit;
        if (bytes > row) row = bytes;
      }
      uint8_t* base = Add(row, h, guarded);
      for (int p = 0; p < 3; ++p) {
        plane[p] = base + (f.bInterleaved ? f.dwOffset[p] : 0);
        pitch[p] = last_pitch_;
      }
    } else if (semi) {
      plane[0] = Add(w, h, guarded);
      pitch[0] = last_pitch_;
      const int32_t sy = int32_t(f.dwSubY[1]);
      uint8_t* c = Add((w + 1) / 2 * 2, (h + sy - 1) / sy, guarded);
      plane[1] = c + (f.bVFirst ? 1 : 0);
      plane[2] = c + (f.bVFirst ? 0 : 1);
      pitch[1] = pitch[2] = last_pitch_;
    } else {
      for (int p = 0; p < 3; ++p) {
        const int32_t sx = int32_t(f.dwSubX[p]), sy = int32_t(f.dwSubY[p]);
        plane[p] = Add((w + sx - 1) / sx, (h + sy - 1) / sy, guarded);
        pitch[p] = last_pitch_;
      }
    }
    uint32_t s = seed * 2654435761u + 12345u;
    for (auto& b : bytes_) {
      for (size_t i = 0; i < b.second; ++i) {
        s = s * 1103515245u + 12345u;
        b.first[i] = uint8_t(s >> 16);
      }
    }
  }

  uint8_t* plane[3] = {nullptr, nullptr, nullptr};
  int32_t pitch[3] = {0, 0, 0};

  // Byte-exact equality of every buffer (margins and pitch padding too).
  bool SameAs(const Side& o) const {
    if (bytes_.size() != o.bytes_.size()) return false;
    for (size_t i = 0; i < bytes_.size(); ++i) {
      if (bytes_[i].second != o.bytes_[i].second) return false;
      for (size_t k = 0; k < bytes_[i].second; ++k)
        if (bytes_[i].first[k] != o.bytes_[i].first[k]) return false;
    }
    return true;
  }
  bool MarginsIntact() const {
    for (const auto& c : canaries_)
      if (!c->MarginsIntact()) return false;
    return true;
  }

 private:
  uint8_t* Add(int32_t rowBytes, int32_t rows, bool guarded) {
    int32_t p = guarded ? rowBytes : rowBytes + 5;
    if (word_pitch_ && !guarded) p = (p + 3) & ~3;
    last_pitch_ = p;
    const size_t size = size_t(p) * size_t(rows);
    uint8_t* data;
    if (guarded) {
      guards_.emplace_back(new GuardedBuffer(size));
      data = guards_.back()->data();
    } else {
      canaries_.emplace_back(new CanaryBuffer(size, 0));
      data = canaries_.back()->data();
    }
    bytes_.emplace_back(data, size);
    return data;
  }
  bool word_pitch_;
  int32_t last_pitch_ = 0;
  std::vector<std::unique_ptr<GuardedBuffer>> guards_;
  std::vector<std::unique_ptr<CanaryBuffer>> canaries_;
  std::vector<std::pair<uint8_t*, size_t>> bytes_;
};

// The kernel arguments for true target rectangle r (already inside the
// used target area), formed as the engine's strip processing does.
inline zul::pp::PPKernelArgs MakeArgs(const zul::pp::PPJob& j, MRECT r, const Side& dst,
                                      const Side& src) {
  zul::pp::PPKernelArgs a{};
  const int32_t row = j.bFlip ? r.bottom - 1 : r.top;
  const int32_t col = j.bMirror ? r.right - 1 : r.left;
  for (int p = 0; p < 3; ++p) {
    const int32_t sx = int32_t(j.dst.dwSubX[p] ? j.dst.dwSubX[p] : 1);
    const int32_t sy = int32_t(j.dst.dwSubY[p] ? j.dst.dwSubY[p] : 1);
    a.pDst[p] = dst.plane[p] + ptrdiff_t(row / sy) * dst.pitch[p] +
                ptrdiff_t(col / sx) * j.dst.lUnit[p];
    a.lDstPitch[p] = j.bFlip ? -dst.pitch[p] : dst.pitch[p];
    a.pSrc[p] = src.plane[p];
    a.lSrcPitch[p] = src.pitch[p];
  }
  const MRECT bounds = {j.ptDstOriginTrue.x, j.ptDstOriginTrue.y,
                        j.ptDstOriginTrue.x + j.lDstUsedWTrue,
                        j.ptDstOriginTrue.y + j.lDstUsedHTrue};
  if (j.bFlip) FlipUpDownRect(&bounds, &r);
  if (j.bMirror) MFlipLeftRightRect(&bounds, &r);
  if (j.bTranspose) MSwapRect(&r);
  a.rc = r;
  a.pJob = &j;
  a.lStepX = j.lStepX;
  a.lStepY = j.lStepY;
  return a;
}

}  // namespace zultest

#endif  // ZUL_TESTS_POSTPROCESS_KERNEL_TEST_SUPPORT_H
