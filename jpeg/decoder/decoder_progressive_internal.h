// The progressive and multi-scan route: one record and reader per scan and
// a coefficient buffer of one MCU row, which every scan fills in file order
// before the row is transformed and placed.
#ifndef ZUL_JPEG_DECODER_DECODER_PROGRESSIVE_INTERNAL_H
#define ZUL_JPEG_DECODER_DECODER_PROGRESSIVE_INTERNAL_H

#include "jpeg/decoder/decoder_internal.h"

namespace zul::jpeg::dec {

// Start-of-scan markers beyond this many refuse the file.
constexpr uint32_t kMaxScans = 1000;

// One scan: its position, geometry, private component copies (this scan's
// table selectors, blocks per MCU and DC predictor; the dequantisation
// table is the shared one), the blocks of its MCU, block routine and reader.
struct JpgDecScan {
  uint32_t col, row;  // current MCU of the scan
  ScanGeometry geometry;
  uint32_t ncomp;
  uint32_t blocks;  // per scan MCU
  JpgDecComponent* comp[kMaxComponents];
  uint8_t block_comp[kMaxBlocksPerMcu];
  uint8_t block_x[kMaxBlocksPerMcu], block_y[kMaxBlocksPerMcu];
  BlockFn block;
  JpgHufReader* reader;
  JpgDecScan* next;
  // MCUs at or beyond the limit are not decoded: the scan's MCU count,
  // lowered where a block failed or a marker other than a restart marker
  // ended the data.
  uint64_t mcu_limit;
  JpgDecComponent* comp_block;  // the copies, one allocation
};

struct MultiScan {
  JpgDecScan* first;
  JpgDecScan* last;
  uint32_t count;
  JpgDecScan* current;  // the scan the restart routine works on
  MShort* row;          // frame blocks per MCU x MCUs per row x 64 coefficients
  size_t row_bytes;
};

}  // namespace zul::jpeg::dec

ZUL_BEGIN_C
// Decodes one MCU of the current scan into the coefficient row; the MCU
// routine of every layer.
ZUL_API MDWord JpgDecPCoefMCU(JpgDecContext* pContext, MLong lColumn, MLong lRow);
// Transforms and places one frame MCU of the coefficient row (layer 2).
ZUL_API MDWord JpgDecPOutYCbCr(JpgDecContext* pContext, MLong lColumn, MLong lRow);
// Copies one frame MCU's coefficients out (layer 1).
ZUL_API MDWord JpgDecPOutCoef(JpgDecContext* pContext, MLong lColumn, MLong lRow);
// Layer routine of vogJpgDecoderReadMCUs.
ZUL_API MDWord JpgDecPDataLayer(JpgDecContext* pContext, VOG_JpgMCURequest* pRequest);
// Progressive block routines (ITU-T T.81 G.1.2): first DC scan, DC
// refinement, first AC scan of a band, AC refinement. Each returns 0 or
// VOG_JPG_ERR_BAD_DATA.
ZUL_API MDWord JpgDecBlockDCFirst(JpgHufReader* pReader, MShort* pCoef, JpgDecComponent* pComponent);
ZUL_API MDWord JpgDecBlockDCRefine(JpgHufReader* pReader, MShort* pCoef, JpgDecComponent* pComponent);
ZUL_API MDWord JpgDecBlockACFirst(JpgHufReader* pReader, MShort* pCoef, JpgDecComponent* pComponent);
ZUL_API MDWord JpgDecBlockACRefine(JpgHufReader* pReader, MShort* pCoef, JpgDecComponent* pComponent);
ZUL_END_C

#endif  // ZUL_JPEG_DECODER_DECODER_PROGRESSIVE_INTERNAL_H
