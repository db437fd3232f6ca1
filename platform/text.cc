// Conversion between narrow and wide text: plain widening and narrowing,
// UTF-16 to UTF-8 and back, and the counted multibyte conversions. Readers
// never go past a terminator or a counted end; writers never past the
// capacity they are given.
#include <cstdint>

#include "zul/zul_string.h"

namespace {

// Copies up to n - 1 characters and a terminator; `convert` maps one source
// character to one destination character.
template <typename Src, typename Dst, typename Convert>
MLong CopyTerminated(const Src* src, Dst* dst, MLong n, Convert convert) {
  if (n <= 0) return 1;
  if (src == nullptr || dst == nullptr) return 0;
  MLong i = 0;
  while (i < n - 1 && src[i] != 0) {
    dst[i] = convert(src[i]);
    ++i;
  }
  dst[i] = 0;
  return i + 1;
}

// Bytes of one UTF-16 unit in UTF-8: 1 below 0x80 (or 2 for the unit 0 in
// the counted form), 2 below 0x800, else 3; surrogates are encoded alone.
inline int EncodedLength(uint16_t u) { return u < 0x80 ? 1 : (u < 0x800 ? 2 : 3); }

inline void EncodeUnit(uint16_t u, int length, unsigned char* out) {
  switch (length) {
    case 1: out[0] = static_cast<unsigned char>(u); break;
    case 2:
      out[0] = static_cast<unsigned char>(0xC0 | (u >> 6));
      out[1] = static_cast<unsigned char>(0x80 | (u & 0x3F));
      break;
    default:
      out[0] = static_cast<unsigned char>(0xE0 | (u >> 12));
      out[1] = static_cast<unsigned char>(0x80 | ((u >> 6) & 0x3F));
      out[2] = static_cast<unsigned char>(0x80 | (u & 0x3F));
      break;
  }
}

}  // namespace

ZUL_CAPI MLong MCharToWChar(const MChar* src, MWChar* dst, MLong n) {
  return CopyTerminated(src, dst, n, [](MChar c) {
    return static_cast<MWChar>(static_cast<int16_t>(static_cast<signed char>(c)));
  });
}

ZUL_CAPI MLong MWCharToChar(const MWChar* src, MChar* dst, MLong n) {
  return CopyTerminated(src, dst, n, [](MWChar u) { return static_cast<MChar>(u & 0xFF); });
}

ZUL_CAPI MLong MUnicodeToUTF8(const MWChar* src, MChar* dst, MLong n) {
  if (src == nullptr) return 0;
  if (dst != nullptr && n < 1) return 0;
  auto* out = reinterpret_cast<unsigned char*>(dst);
  int64_t count = 0;
  for (const MWChar* p = src; *p != 0; ++p) {
    const int length = EncodedLength(*p);
    if (out != nullptr) {
      // The unit and the terminator must both fit.
      if (count + length >= n) return 0;
      EncodeUnit(*p, length, out + count);
    }
    count += length;
    if (count > INT32_MAX) return 0;
  }
  if (out != nullptr) out[count] = 0;
  return static_cast<MLong>(count);
}

ZUL_CAPI MLong MUTF8ToUnicode(const MChar* src, MWChar* dst, MLong n) {
  if (src == nullptr) return 0;
  const auto* in = reinterpret_cast<const unsigned char*>(src);
  if (*in == 0) {
    if (dst != nullptr && n >= 1) dst[0] = 0;
    return 0;
  }
  if (dst != nullptr && n < 2) return 0;
  MLong units = 0;
  while (*in != 0) {
    const unsigned lead = *in;
    int trail;
    unsigned unit;
    if (lead < 0x80) {
      trail = 0;
      unit = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      trail = 1;
      unit = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      trail = 2;
      unit = lead & 0x0F;
    } else {
      return -1;
    }
    // Following bytes are taken as they are, but a terminator among them
    // cuts the character short.
    for (int i = 1; i <= trail; ++i) {
      if (in[i] == 0) return -1;
      unit = (unit << 6) | (in[i] & 0x3F);
    }
    in += 1 + trail;
    if (dst != nullptr) {
      if (units >= n - 1) return 0;
      dst[units] = static_cast<MWChar>(unit);
    }
    if (units == INT32_MAX) return 0;
    ++units;
  }
  if (dst != nullptr) dst[units] = 0;
  return units;
}

ZUL_CAPI MLong MMultiByteToWideChar(MDWord /*dwCodePage*/, const MChar* src, MLong lSrcLen, MWChar* dst,
                                    MLong lDstLen) {
  if (src == nullptr || dst == nullptr || lSrcLen < 1 || lDstLen < 1) return 0;
  const auto* in = reinterpret_cast<const unsigned char*>(src);
  MLong remaining = lSrcLen;
  MLong stored = 0;
  while (remaining > 0 && stored < lDstLen) {
    const unsigned lead = in[0];
    unsigned unit;
    int used;
    if (lead < 0x80) {
      unit = lead;
      used = 1;
    } else if ((lead & 0x20) == 0) {
      if (remaining < 2) break;  // the character is cut by the counted end
      unit = ((lead & 0x1F) << 6) | (in[1] & 0x3F);
      used = 2;
    } else {
      if (remaining < 3) break;
      unit = (lead << 12) + ((in[1] & 0x3Fu) << 6) + (in[2] & 0x3Fu);
      used = 3;
    }
    dst[stored++] = static_cast<MWChar>(unit & 0xFFFF);
    in += used;
    remaining -= used;
  }
  return stored;
}

ZUL_CAPI MLong MWideCharToMultiByte(MDWord /*dwCodePage*/, const MWChar* src, MLong lSrcLen, MChar* dst,
                                    MLong lDstLen) {
  if (src == nullptr || dst == nullptr || lSrcLen < 1 || lDstLen < 1) return 0;
  auto* out = reinterpret_cast<unsigned char*>(dst);
  MLong written = 0;
  for (MLong i = 0; i < lSrcLen; ++i) {
    const uint16_t u = src[i];
    // The unit 0 takes two bytes (C0 80) so the text holds no zero byte.
    const int length = u == 0 ? 2 : EncodedLength(u);
    if (static_cast<int64_t>(written) + length + 1 > lDstLen) break;
    EncodeUnit(u, length, out + written);
    written += length;
  }
  out[written] = 0;
  return written;
}
