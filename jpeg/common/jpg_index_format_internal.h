// The random-access index block that decoders hand out and load and that
// the encoder records while writing: a 16-byte header (magic, interval,
// entry count, DC count), then one 32-bit bit position per entry (0 = not
// recorded), then the entries' DC predictors as signed 16-bit values, in
// scan component order. Every field is little-endian whatever the host.
#ifndef ZUL_JPEG_COMMON_JPG_INDEX_FORMAT_INTERNAL_H
#define ZUL_JPEG_COMMON_JPG_INDEX_FORMAT_INTERNAL_H

#include <cstdint>

namespace zul::jpeg::index {

constexpr uint32_t kMagic = 0x18100C0Du;
constexpr uint32_t kHeaderBytes = 16;
constexpr uint32_t kMagicOffset = 0, kIntervalOffset = 4, kEntriesOffset = 8, kDcCountOffset = 12;

inline uint32_t Load32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

inline void Store32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

inline int16_t Load16(const uint8_t* p) { return static_cast<int16_t>(uint16_t(p[0] | p[1] << 8)); }

inline void Store16(uint8_t* p, int32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// Entries per MCU row: one for every `interval` MCUs, the last span maybe
// shorter.
inline uint64_t EntriesPerRow(uint64_t mcus_per_row, uint32_t interval) {
  return (mcus_per_row + interval - 1) / interval;
}

// Bytes of an index of `entries` entries over `components` components.
inline uint64_t BlockBytes(uint64_t entries, uint32_t components) {
  return kHeaderBytes + entries * (2 * uint64_t{components} + 4);
}

}  // namespace zul::jpeg::index

#endif  // ZUL_JPEG_COMMON_JPG_INDEX_FORMAT_INTERNAL_H
