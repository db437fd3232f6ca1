// Records for writer and insertion tests: a blank record, a full one (every
// field the writer writes, negative signed rationals, GPS, two ISO values,
// a maker note), field setters and the writer's block as bytes.
#ifndef ZUL_TESTS_METADATA_EXIF_RECORD_SUPPORT_H
#define ZUL_TESTS_METADATA_EXIF_RECORD_SUPPORT_H

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "metadata/exif_info_internal.h"
#include "metadata/exif_tags_internal.h"
#include "metadata/meta_mem_internal.h"
#include "zul/zul_metadata.h"

namespace zultest {

using Block = std::vector<uint8_t>;

struct RecordDeleter {
  void operator()(ExifInfo* info) const;
};
using RecordPtr = std::unique_ptr<ExifInfo, RecordDeleter>;

RecordPtr BlankRecord();
RecordPtr FullRecord();

void MarkPresent(ExifInfo* info, uint32_t field_tag);
void SetDeleteFlag(ExifInfo* info, uint32_t field_tag);
void SetText(ExifInfo* info, uint32_t field_tag, const std::string& text);
void SetMakerNote(ExifInfo* info, const std::vector<uint8_t>& bytes);

// The writer's block for the record (empty when the writer refused).
Block Make(const ExifInfo* info, const uint8_t* thumb = nullptr, MLong thumb_size = 0,
           const uint8_t* payload = nullptr, MLong payload_size = 0);

}  // namespace zultest

#endif  // ZUL_TESTS_METADATA_EXIF_RECORD_SUPPORT_H
