// Lossless transformation of a JPEG: a quarter, half or three-quarter turn
// of its quantised coefficients, or a plain re-coding, through a decoder at
// full scale and an encoder created from it. An internal interface for the
// command-line tool, the tests and the benchmark.
#ifndef ZUL_JPEG_ENCODER_LOSSLESS_TRANSFORM_H
#define ZUL_JPEG_ENCODER_LOSSLESS_TRANSFORM_H

#include <cstdint>

#include "zul/jpg_decoder.h"
#include "zul/jpg_encoder.h"

namespace zul::jpeg {

struct TransformOptions {
  int32_t angle = 0;                  // clockwise: 0, 90, 180 or 270
  bool trim = false;                  // drop the partial MCU row or column a turn cannot move
  uint32_t table_mode = 0;            // 0 Annex K tables, 1 the source's, 2 reduced AC
  int32_t restart = -1;               // restart interval in MCUs; -1 keeps the source's
  bool attachable = false;            // write the attachment record
  uint32_t index_interval = 0;        // record an index of this interval (0: none)
  const uint8_t* app_data = nullptr;  // segments to write instead of JFIF APP0
  uint32_t app_data_size = 0;
  JpgFnStreamIO stream_io = nullptr;  // of the output stream
  // Receives the index block (valid only during the call) when recorded.
  void (*index_sink)(const uint8_t* block, uint32_t size, void* user) = nullptr;
  void* index_user = nullptr;
};

enum class TransformFailure {
  kNone,
  kEdge,       // the turn cannot move a partial MCU row or column exactly
  kTruncated,  // the source's data ends before its last MCU
  kTables,     // the chosen tables cannot code the data
  kOther,
};

struct TransformReport {
  int32_t width = 0;  // of the output
  int32_t height = 0;
  int32_t source_width = 0;
  int32_t source_height = 0;
  int32_t mcu_width = 0;  // of the source
  int32_t mcu_height = 0;
  bool source_truncated = false;
  TransformFailure failure = TransformFailure::kNone;
};

// Transforms the image of `decoder` (created over the source, untouched
// since) into `stream`. Returns the first failure code; on failure the
// stream may hold a partial file.
uint32_t LosslessTransform(VOG_JPGDECODER decoder, MHandle stream, const TransformOptions& options,
                           TransformReport* report);

}  // namespace zul::jpeg

#endif  // ZUL_JPEG_ENCODER_LOSSLESS_TRANSFORM_H
