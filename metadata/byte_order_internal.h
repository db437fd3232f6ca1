// Writing and reading numbers in metadata blocks in a chosen byte order:
// JPEG segment lengths are big-endian, the TIFF data the writer makes
// little-endian, a patch follows the byte order of the block it changes,
// and the library's own containers (QZTK, tagged APP2, the extended-data
// trailer) are little-endian but for their big-endian lengths.
#ifndef ZUL_METADATA_BYTE_ORDER_INTERNAL_H
#define ZUL_METADATA_BYTE_ORDER_INTERNAL_H

#include <cstdint>

namespace zul::meta {

// The largest value a JPEG segment's 16-bit length field holds.
constexpr uint32_t kMaxSegmentLength = 65535;

// The low `bytes` bytes of `v` at `p`, least significant first when `little`.
inline void PutWord(uint8_t* p, uint32_t v, int bytes, bool little) {
  for (int i = 0; i < bytes; ++i) p[little ? i : bytes - 1 - i] = static_cast<uint8_t>(v >> (8 * i));
}

inline void PutLE16(uint8_t* p, uint32_t v) { PutWord(p, v, 2, true); }
inline void PutLE32(uint8_t* p, uint32_t v) { PutWord(p, v, 4, true); }
inline void PutBE16(uint8_t* p, uint32_t v) { PutWord(p, v, 2, false); }
inline void PutBE32(uint8_t* p, uint32_t v) { PutWord(p, v, 4, false); }
inline uint16_t GetBE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

// The `bytes`-byte number at `p`, least significant first when `little`.
inline uint32_t GetWord(const uint8_t* p, int bytes, bool little) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v = v << 8 | p[little ? bytes - 1 - i : i];
  return v;
}

inline uint32_t GetLE16(const uint8_t* p) { return GetWord(p, 2, true); }
inline uint32_t GetLE32(const uint8_t* p) { return GetWord(p, 4, true); }
inline uint32_t GetBE32(const uint8_t* p) { return GetWord(p, 4, false); }

}  // namespace zul::meta

#endif  // ZUL_METADATA_BYTE_ORDER_INTERNAL_H
