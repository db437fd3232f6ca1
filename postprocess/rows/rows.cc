// The row table of a job: the widest form of each primitive its instruction
// sets allow.
#include "platform/cpu_features_internal.h"
#include "postprocess/rows/rows_internal.h"

namespace zul {
namespace pp {

// Fills a job's table of row functions from its CPU feature bits. The table is cleared first, so
// an entry no block sets stays null and the portable loop does that whole run. The blocks run from
// the narrowest set to the widest and overwrite, so their order decides which form wins.
void SelectRowFns(uint32_t cpu, RowFns* f) {
  *f = RowFns{};
#if ZUL_PP_X86
  if (cpu & kCpuSse2) {
    f->reverseCopy = sse2::ReverseCopy;
    f->interleavePairs = sse2::InterleavePairs;
    f->splitPairs = sse2::SplitPairs;
    f->transposeRows8 = sse2::TransposeRows8;
    f->transposeRows16 = sse2::TransposeRows16;
    f->transposeRowPairs8 = sse2::TransposeRowPairs8;
    f->transposePairRows8 = sse2::TransposePairRows8;
    f->transposeSplitRows8 = sse2::TransposeSplitRows8;
    f->transposeYuyv8 = sse2::TransposeYuyv8;
    f->transposeWords4 = sse2::TransposeWords4;
    f->horizontalPass = sse2::HorizontalPass;
    f->verticalPass = sse2::VerticalPass;
  }
  if (cpu & kCpuSsse3) {
    f->reverseCopy = ssse3::ReverseCopy;
    f->gatherGroups = ssse3::GatherGroups;
    f->blendGroups = ssse3::BlendGroups;
    f->yuvToRgb = ssse3::YuvToRgb;
    f->shuffleBytes = ssse3::ShuffleBytes;
  }
  // Entries not listed here keep their narrower form: with all three bits set, reverseCopy ends as
  // the AVX2 row while transposeRows8 stays the SSE2 one.
  if (cpu & kCpuAvx2) {
    f->reverseCopy = avx2::ReverseCopy;
    f->interleavePairs = avx2::InterleavePairs;
    f->splitPairs = avx2::SplitPairs;
    f->packYuyv = avx2::PackYuyv;
    f->gatherGroups = avx2::GatherGroups;
    f->blendGroups = avx2::BlendGroups;
    f->blendTaps = avx2::BlendTaps;
    f->yuvToRgb = avx2::YuvToRgb;
    f->shuffleBytes = avx2::ShuffleBytes;
  }
#else
  (void)cpu;
#endif
}

}  // namespace pp
}  // namespace zul
