// Where a kernel writes: the target walk with the chroma cells of each plane
// placed on true target coordinates. Where it reads comes from the job's
// sampling rules (PPAxis, AxisSample), shared with the generic path.
#ifndef ZUL_POSTPROCESS_KERNELS_KERNEL_GEOMETRY_INTERNAL_H
#define ZUL_POSTPROCESS_KERNELS_KERNEL_GEOMETRY_INTERNAL_H

#include <cstddef>
#include <cstdint>

#include "postprocess/engine/pp_arith_internal.h"
#include "postprocess/engine/pp_job_internal.h"

namespace zul {
namespace pp {
namespace kern {

inline int32_t FloorDiv(int32_t a, int32_t b) {
  const int32_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

inline int32_t FloorMod(int32_t a, int32_t b) { return a - FloorDiv(a, b) * b; }

// a / b (truncating, b > 0) without a division for the sub-samplings 1 and 2
// that nearly every layout has (these run once or more per row).
inline int32_t DivSub(int32_t a, int32_t b) {
  if (b == 1) return a;
  if (b == 2 && a >= 0) return a >> 1;
  return a / b;
}

// Cells of one target plane along one source-aligned axis: coordinate t of
// the rectangle lies in walk cell (phase + t - start) / sub, counted from the
// cell of the rectangle's first pixel in walk order.
struct CellAxis {
  int32_t start = 0;
  int32_t sub = 1;
  int32_t phase = 0;
  // True cell index of walk cell 0 and the sign of the true axis.
  int32_t trueCell0 = 0;
  int32_t dir = 1;

  void Init(int32_t rectStart, int32_t subsampling, int32_t trueStart, bool reversed) {
    start = rectStart;
    sub = subsampling > 0 ? subsampling : 1;
    dir = reversed ? -1 : 1;
    const int32_t m = FloorMod(trueStart, sub);
    phase = reversed ? sub - 1 - m : m;
    trueCell0 = FloorDiv(trueStart, sub);
  }
  int32_t Cell(int32_t t) const { return DivSub(phase + t - start, sub); }
  // Last coordinate of walk cell k before `end`.
  int32_t LastOf(int32_t k, int32_t end) const {
    const int32_t last = start + (k + 1) * sub - phase - 1;
    return last < end ? last : end - 1;
  }
  // True cell index of walk cell k.
  int32_t TrueCell(int32_t k) const { return trueCell0 + dir * k; }
};

struct TargetWalk {
  CellAxis x[3];
  CellAxis y[3];
  ptrdiff_t colStep[3];  // address step of one walk cell along x
  ptrdiff_t rowStep[3];  // ... along y
  // Aligned chroma cell (the chroma grid index of PPCellAxis) of walk cell 0.
  int32_t alignedX0;
  int32_t alignedY0;

  TargetWalk(const PPJob& j, const MRECT& rc, const int32_t* pitch) {
    const int32_t ax0 = j.ptDstOriginTrue.x, ax1 = ax0 + j.lDstUsedWTrue;
    const int32_t ay0 = j.ptDstOriginTrue.y, ay1 = ay0 + j.lDstUsedHTrue;
    const bool t = j.bTranspose != 0;
    // True coordinates of the rectangle's first pixel along each walk axis.
    const bool revX = t ? j.bFlip != 0 : j.bMirror != 0;
    const bool revY = t ? j.bMirror != 0 : j.bFlip != 0;
    const int32_t lo0 = t ? ay0 : ax0, hi0 = t ? ay1 : ax1;
    const int32_t lo1 = t ? ax0 : ay0, hi1 = t ? ax1 : ay1;
    const int32_t tx = revX ? lo0 + hi0 - 1 - rc.left : rc.left;
    const int32_t ty = revY ? lo1 + hi1 - 1 - rc.top : rc.top;
    for (int p = 0; p < 3; ++p) {
      x[p].Init(rc.left, int32_t(j.dwDstWalkSubX[p]), tx, revX);
      y[p].Init(rc.top, int32_t(j.dwDstWalkSubY[p]), ty, revY);
      colStep[p] = t ? pitch[p] : j.lDstWalkUnit[p];
      rowStep[p] = t ? j.lDstWalkUnit[p] : pitch[p];
    }
    alignedX0 = CellIndex(j.cellX, tx);
    alignedY0 = CellIndex(j.cellY, ty);
  }
};

}  // namespace kern
}  // namespace pp
}  // namespace zul

#endif  // ZUL_POSTPROCESS_KERNELS_KERNEL_GEOMETRY_INTERNAL_H
