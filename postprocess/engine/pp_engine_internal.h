// Engine-internal interfaces: id parsing, table building, the generic path's
// literal reference and its fast specialisations.
#ifndef ZUL_POSTPROCESS_ENGINE_PP_ENGINE_INTERNAL_H
#define ZUL_POSTPROCESS_ENGINE_PP_ENGINE_INTERNAL_H

#include <cstdint>

#include "postprocess/engine/pp_job_internal.h"

namespace zul {
namespace pp {

// Largest accepted width or height of either side.
constexpr int32_t kMaxDimension = 65535;

// Parses a colour-space id into *f (layout, masks, sub-sampling). Returns
// MPP_OK or MPP_ERR_FORMAT.
MRESULT ParseSpaceId(uint32_t id, PPFormat* f);

inline bool IsRgbSide(const PPFormat& f) {
  return f.dwClass == kClassRgb || f.dwClass == kClassIndexed;
}
inline bool IsGenericPlanar(const PPFormat& f) {
  return f.dwClass == kClassPlanarGeneric || f.dwClass == kClassPlanarGenericVFirst;
}
inline bool IsInterleavedYuv(const PPFormat& f) {
  return f.bInterleaved && !IsRgbSide(f) && f.dwClass != kClassGrey;
}

// Builds the tables of the job's conversion kind; sets job->bWide.
bool BuildTables(PPJob* job, PPTables* t);

// The generic path exactly as defined, pixel by pixel.
MRESULT GenericReference(PPKernelArgs* args);

// Fast specialisations of the generic path for the common planar-to-YUV
// jobs. CreateFastPlan returns null when the job is not covered (or on
// allocation failure; the generic path then runs as defined).
PPFastPlan* CreateFastPlan(const PPJob& job);
void DestroyFastPlan(PPFastPlan* plan);
// Produces the rectangle of args; false when the plan does not cover it.
bool RunFastPlan(const PPFastPlan& plan, PPKernelArgs* args);

// Engine-internal test hooks: run a job's rectangle with the dispatch chain
// switched off (generic path only), with the reference only, or normally.
enum RouteMode : uint32_t { kRouteNormal = 0, kRouteGeneric = 1, kRouteReference = 2 };
MRESULT ProcessWithRoute(void* hPP, uint8_t* pDstPlane[3], const MRECT* pDstRect,
                         const int32_t* pDstPitch, uint8_t* pSrcPlane[3],
                         const int32_t* pSrcPitch, RouteMode route);
// The first job of a handle (tests).
const PPJob* HandleJob(void* hPP, int slot);

}  // namespace pp
}  // namespace zul

#endif  // ZUL_POSTPROCESS_ENGINE_PP_ENGINE_INTERNAL_H
