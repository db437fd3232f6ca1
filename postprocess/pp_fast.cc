// Fast specialisations of the generic path (placeholder until the planar
// plans land): no job is covered, so the reference runs.
#include "postprocess/pp_engine_internal.h"

namespace zul {
namespace pp {

PPFastPlan* CreateFastPlan(const PPJob&) { return nullptr; }
void DestroyFastPlan(PPFastPlan*) {}
bool RunFastPlan(const PPFastPlan&, PPKernelArgs*) { return false; }

}  // namespace pp
}  // namespace zul
