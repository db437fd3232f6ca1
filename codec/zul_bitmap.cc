/*
 * Holds pixel buffers and encoded picture data, either borrowed from the caller or copied into
 * memory allocated here, and converts their descriptions to and from MBITMAP and TRNX_OFFSCREEN.
 * Sizes, pitches and plane offsets for ZUL_Bitmap and CBitmap come from one format table: a format
 * maps to an engine id, the id to a PixelFormat, and LayOutPlanes turns that into a tight layout.
 * Format, width and height must therefore be set before a buffer is allocated or its planes
 * distributed. ZUL_Bitmap and ZUL_Picture mark ownership with an allocation count, CBitmap with a
 * second pointer to its own buffer.
 */
#include "zul/codec/zul_bitmap.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "codec/bitmap_format_internal.h"
#include "platform/log_internal.h"
#include "zul/mpp.h"
#include "zul/zul_mem.h"

namespace zul {

// An id of 0 means that the format has no engine id. BitmapFormatGeometry and buildMBitmap test
// for that 0, so a format added here must map to a nonzero id.
MDWord BitmapFormatSpaceId(MLong format) {
  switch (format) {
    case BITMAP_FORMAT_I420: return MPAF_I420;
    case BITMAP_FORMAT_NV21: return MPAF_NV21;
    case BITMAP_FORMAT_NV12: return MPAF_NV12;
    case BITMAP_FORMAT_YUYV: return MPAF_YUYV;
    case BITMAP_FORMAT_I422H: return MPAF_I422H;
    case BITMAP_FORMAT_I422V: return MPAF_I422V;
    case BITMAP_FORMAT_I444: return MPAF_I444;
    default: return 0;
  }
}

bool BitmapFormatGeometry(MLong format, PixelFormat* out) {
  // For an unknown format the id is 0 and the call is skipped, which leaves *out unset; callers
  // must check the result before using it.
  const MDWord id = BitmapFormatSpaceId(format);
  return id != 0 && DescribePixelFormat(id, out);
}

// The size is computed in 64 bits so that callers can compare it with their own limit before
// narrowing. A result of 0 stands for a width or height below 1 as well as for an unknown format.
MInt64 BitmapFormatMemSize64(MLong format, MInt64 w, MInt64 h) {
  PixelFormat f;
  if (w < 1 || h < 1 || !BitmapFormatGeometry(format, &f)) return 0;
  return LayOutPlanes(f, w, h, kPitchTight).size;
}

namespace {

// Pairs of offscreen code and engine id, searched in both directions by the two functions below.
// The first match wins, so a code or id entered twice would only be found at its first place.
const struct {
  MDWord code;
  MDWord id;
} kCodeToId[] = {
    {TRNX_PAF_RGB16_B5G6R5, MPAF_RGB16_B5G6R5},   {TRNX_PAF_RGB16_R5G6B5, MPAF_RGB16_R5G6B5},
    {TRNX_PAF_RGB24_B8G8R8, MPAF_RGB24_B8G8R8},   {TRNX_PAF_RGB24_R8G8B8, MPAF_RGB24_R8G8B8},
    {TRNX_PAF_RGB32_B8G8R8, MPAF_RGB32_B8G8R8},   {TRNX_PAF_RGB32_A8B8G8R8, MPAF_RGB32_A8B8G8R8},
    {TRNX_PAF_RGB32_R8G8B8, MPAF_RGB32_R8G8B8},   {TRNX_PAF_RGB32_A8R8G8B8, MPAF_RGB32_A8R8G8B8},
    {TRNX_PAF_YUV444_YUV, MPAF_YUV444_YUV},       {TRNX_PAF_YUV444_LAYOUT2, MPAF_YUV444_YVU},
    {TRNX_PAF_YUV444_LAYOUT4, MPAF_YUV444_UVY},   {TRNX_PAF_YUV444_LAYOUT6, MPAF_YUV444_VUY},
    {TRNX_PAF_YUYV, MPAF_YUYV},                   {TRNX_PAF_YVYU, MPAF_YVYU},
    {TRNX_PAF_UYVY, MPAF_UYVY},                   {TRNX_PAF_YUV422_LAYOUT6, MPAF_VYUY},
    {TRNX_PAF_I420, MPAF_I420},                   {TRNX_PAF_I422V, MPAF_I422V},
    {TRNX_PAF_I422H, MPAF_I422H},                 {TRNX_PAF_I444, MPAF_I444},
    {TRNX_PAF_YUV420_LAYOUTA, MPAF_YV12},         {TRNX_PAF_NV12, MPAF_NV12},
    {TRNX_PAF_NV21, MPAF_NV21},
};

}  // namespace

// Returns false and leaves *id alone when the code is not in the table. The CBitmap constructor
// relies on that, as it starts with an id of 0 and tests it afterwards.
bool SpaceIdOfOffscreenCode(MDWord code, MDWord* id) {
  for (const auto& e : kCodeToId) {
    if (e.code == code) {
      *id = e.id;
      return true;
    }
  }
  return false;
}

// Leaves *code alone when there is no match, like its counterpart above.
bool OffscreenCodeOfSpaceId(MDWord id, MDWord* code) {
  for (const auto& e : kCodeToId) {
    if (e.id == id) {
      *code = e.code;
      return true;
    }
  }
  return false;
}

}  // namespace zul

namespace {

// The plain descriptors keep their 32-bit layouts: one 4-byte word per
// field on the 32-bit target.
static_assert(sizeof(void*) != 4 || sizeof(BITMAP_INFO) == 12 * 4, "BITMAP_INFO layout");
static_assert(sizeof(void*) != 4 || sizeof(TRNX_OFFSCREEN) == 11 * 4, "TRNX_OFFSCREEN layout");
static_assert(sizeof(void*) != 4 || sizeof(PICTURE_INFO) == 5 * 4, "PICTURE_INFO layout");

// Byte counts are handed out as MLong and passed to the allocator as MDWord, so 64-bit sizes are
// checked against this limit before any such cast.
constexpr MInt64 kMaxContainerBytes = INT32_MAX;

// Pointers go through an integer of pointer size for the "%ld" messages.
inline long PtrAsLong(const void* p) { return static_cast<long>(reinterpret_cast<intptr_t>(p)); }

// Engine ids of CBitmap mapped onto the BitmapFormat with the same layout.
MLong FormatOfSpaceId(MDWord id) {
  // Inverts BitmapFormatSpaceId by trying the formats numbered from I420 through I444. A new
  // format is found only if its number lies in that range and it has a case in that switch. Ids
  // without a BitmapFormat, such as the RGB ones, give BITMAP_FORMAT_INVALID.
  for (MLong format = BITMAP_FORMAT_I420; format <= BITMAP_FORMAT_I444; ++format) {
    if (zul::BitmapFormatSpaceId(format) == id) return format;
  }
  return BITMAP_FORMAT_INVALID;
}

// Planes and pitches of a contiguous buffer at plane 0, as laid out by the
// format table. Planes are left alone when plane 0 is null, and planes the
// format has not got (the packed layouts' 1 and 2) are left alone too.
void DistributeFormatPlanes(MLong format, MLong width, MLong height, MByte** planes, MLong* pitches) {
  zul::PixelFormat f;
  // An unknown format leaves both the planes and the pitches as the caller passed them.
  if (!zul::BitmapFormatGeometry(format, &f)) return;
  const zul::PlaneLayout layout = zul::LayOutPlanes(f, width, height, zul::kPitchTight);
  // Pitches are written before the test of plane 0, so they are set even when there is no buffer
  // yet.
  for (int i = 0; i < 3; ++i) pitches[i] = static_cast<MLong>(layout.pitch[i]);
  if (planes[0] == nullptr) return;
  for (int i = 1; i < 3; ++i) {
    // A negative offset marks a plane that the format lacks.
    if (layout.offset[i] >= 0) planes[i] = planes[0] + layout.offset[i];
  }
}

// Copies the caller's planes, taken as tightly packed, into dst planes laid
// out as the format table. `hexFormat` selects the CBitmap wording of the
// first message.
MLong CopyPackedPlanes(MLong format, MLong logFormat, bool hexFormat, MLong width, MLong height,
                       MByte* const* src, MByte* const* dst) {
  // logFormat is used only in this message, while format drives the copy. They differ for CBitmap,
  // which logs its engine id but copies by the matching BitmapFormat.
  if (hexFormat) {
    zul::LogVerbose("bitmap format:%x", static_cast<unsigned>(logFormat));
  } else {
    zul::LogVerbose("bitmap format:%d", static_cast<int>(logFormat));
  }
  zul::LogVerbose("src plane{%p, %p, %p}", static_cast<void*>(src[0]), static_cast<void*>(src[1]),
                  static_cast<void*>(src[2]));
  zul::LogVerbose("dst plane{%p, %p, %p}", static_cast<void*>(dst[0]), static_cast<void*>(dst[1]),
                  static_cast<void*>(dst[2]));
  zul::PixelFormat f;
  if (!zul::BitmapFormatGeometry(format, &f)) return -1;
  const zul::PlaneLayout layout = zul::LayOutPlanes(f, width, height, zul::kPitchTight);
  // This check comes before the plane sizes are narrowed to size_t, which may have only 32 bits.
  if (layout.size > kMaxContainerBytes) return -1;
  size_t bytes[3];
  for (int i = 0; i < 3; ++i) bytes[i] = static_cast<size_t>(layout.planeBytes[i]);

  const MByte* from[3] = {src[0], src[1], src[2]};
  MByte* to[3] = {dst[0], dst[1], dst[2]};
  if (format == BITMAP_FORMAT_NV21) {
    // The interleaved VU plane starts at dst plane 2. The caller marks its
    // own VU plane either by plane 2 (with plane 1 one byte further, at the
    // first U) or by plane 1.
    to[1] = dst[2];
    // With src[2] at address 1000 and src[1] at 1001, the interleaved data starts at 1000, so
    // plane 2 is taken. With src[1] at 1000 and src[2] null, plane 1 is taken. The test of src[2]
    // keeps a null plane 2 from matching a plane 1 at address 1.
    if (reinterpret_cast<uintptr_t>(src[1]) == reinterpret_cast<uintptr_t>(src[2]) + 1 && src[2]) {
      zul::LogVerbose("NV21 format, plane[2] point to vu plane");
      from[1] = src[2];
    } else {
      zul::LogVerbose("NV21 format, plane[1] point to vu plane");
      from[1] = src[1];
    }
  }
  // All planes are checked before the first byte is copied, so a failure leaves the destination
  // unchanged. A plane of 0 bytes may have a null pointer.
  for (int i = 0; i < 3; ++i) {
    if (bytes[i] != 0 && (from[i] == nullptr || to[i] == nullptr)) {
      zul::LogError("mpPlane is null, can't copy.");
      return -1;
    }
  }
  for (int i = 0; i < 3; ++i) {
    // Each plane is copied as one block without regard to row padding, so both sides must have the
    // tight pitches. ZUL_Bitmap::CopyFrom copies row by row when the pitches differ.
    if (bytes[i] != 0) std::memcpy(to[i], from[i], bytes[i]);
  }
  return 0;
}

}  // namespace

// ---------------------------------------------------------------- ZUL_Bitmap

ZUL_Bitmap::ZUL_Bitmap()
    : m_eFormat(BITMAP_FORMAT_I420), m_lWidth(0), m_lHeight(0), m_lAllocCount(0),
      m_lPitch{0, 0, 0, 0}, m_pPlane{nullptr, nullptr, nullptr, nullptr} {}

// The delegated default constructor runs first because BuildBitmap frees the old buffer, which
// reads the plane pointer and the allocation count. A size below 1 leaves the empty default
// bitmap.
ZUL_Bitmap::ZUL_Bitmap(MLong lWidth, MLong lHeight, BitmapFormat eFormat, MByte** ppPlane,
                       bool bCopy)
    : ZUL_Bitmap() {
  BuildBitmap(lWidth, lHeight, eFormat, ppPlane, bCopy);
}

// Makes a deep copy: the new bitmap gets its own buffer even when the other one only borrows its
// planes.
ZUL_Bitmap::ZUL_Bitmap(const ZUL_Bitmap& other) : ZUL_Bitmap() { CopyFrom(other); }

ZUL_Bitmap& ZUL_Bitmap::operator=(const ZUL_Bitmap& other) {
  // Without this test a self-assignment would free the pixels before copying them.
  if (this == &other) return *this;
  // Needed here because CopyFrom returns before it allocates when the other's size is below 1; the
  // old buffer would otherwise stay attached to the new description.
  BitmapMemFree();
  CopyFrom(other);
  return *this;
}

void ZUL_Bitmap::CopyFrom(const ZUL_Bitmap& other) {
  m_eFormat = other.m_eFormat;
  m_lWidth = other.m_lWidth;
  m_lHeight = other.m_lHeight;
  if (m_lWidth < 1 || m_lHeight < 1) return;
  // The format and size stay copied even if the allocation fails. If the other bitmap has no plane
  // 0, this one keeps a buffer that nothing has been copied into.
  if (BitmapMemAlloc() != 0 || other.m_pPlane[0] == nullptr) return;
  bool tight = true;
  // BitmapMemAlloc has just given this bitmap tight pitches, so equal pitches mean that the
  // other's rows have no padding. A cover that is only taller also passes; the copy is still right
  // because it starts from the other's own plane pointers.
  for (int i = 0; i < 3; ++i) tight = tight && other.m_lPitch[i] == m_lPitch[i];
  if (tight) {
    MByte* planes[3] = {other.m_pPlane[0], other.m_pPlane[1], other.m_pPlane[2]};
    CopyBitmapPlane(planes);
    return;
  }
  // A covering buffer: each plane's rows of this size, at the other's
  // pitches. Only even sizes get one, so the rows are whole.
  zul::PixelFormat f;
  if (!zul::BitmapFormatGeometry(m_eFormat, &f)) return;
  const zul::PlaneLayout layout = zul::LayOutPlanes(f, m_lWidth, m_lHeight, zul::kPitchTight);
  for (int i = 0; i < 3; ++i) {
    // Skips planes the format lacks and also keeps the division below from dividing by zero.
    if (layout.pitch[i] <= 0 || layout.planeBytes[i] <= 0) continue;
    // The semi-planar chroma plane starts at whichever of U and V is first.
    const int from = i == 1 && f.arrangement == zul::kArrangeSemiPlanar && f.vFirst ? 2 : i;
    const MByte* src = other.m_pPlane[from];
    MByte* dst = m_pPlane[from];
    if (src == nullptr || dst == nullptr) continue;
    // The tight layout gives the row count: 12 plane bytes at a pitch of 4 are 3 rows.
    const MInt64 rows = layout.planeBytes[i] / layout.pitch[i];
    for (MInt64 r = 0; r < rows; ++r) {
      // Only the tight row length is copied, while each side advances by its own pitch, so the
      // padding of the source is left behind.
      std::memcpy(dst + r * m_lPitch[from], src + r * other.m_lPitch[from], static_cast<size_t>(layout.pitch[i]));
    }
  }
}

ZUL_Bitmap::~ZUL_Bitmap() { BitmapMemFree(); }

// Describes a bitmap and attaches pixels in one of three ways: none for a null ppPlane, borrowed
// without bCopy, or copied into an own buffer with it. A size below 1 changes nothing. The source
// must not lie in the buffer this bitmap owns, since that is freed before the source is read.
MLong ZUL_Bitmap::BuildBitmap(MLong lWidth, MLong lHeight, BitmapFormat eFormat, MByte** ppPlane,
                              bool bCopy) {
  if (lHeight < 1 || lWidth < 1) {
    zul::LogError("ZUL_Bitmap::BuildBitmap invalid parameters:lWidth:%ld,lHeight:%ld",
                  static_cast<long>(lWidth), static_cast<long>(lHeight));
    return -1;
  }
  // A buffer this bitmap owns goes back before the description changes.
  BitmapMemFree();
  m_lWidth = lWidth;
  m_lHeight = lHeight;
  m_eFormat = eFormat;
  // Only size and format are known now; pitches stay 0 until BitmapMemAlloc or DistributePlane
  // runs.
  if (ppPlane == nullptr) return 0;
  if (!bCopy) {
    // Only plane 0 is taken from the caller. DistributePlane derives the others from it, so the
    // borrowed buffer must be contiguous and tight. The allocation count stays 0, and the
    // destructor will not free it.
    m_pPlane[0] = ppPlane[0];
    zul::LogInfo("BuildBitmap m_pPlane[0]:%ld", PtrAsLong(m_pPlane[0]));
    DistributePlane();
    return 0;
  }
  if (BitmapMemAlloc() == 0) CopyBitmapPlane(ppPlane);
  return 0;
}

// Size of the tight layout, or 0 when it is empty, unknown or too large. For I444 at 30000 by
// 30000, three planes of 900,000,000 bytes make 2,700,000,000, which exceeds the limit of
// 2,147,483,647, so the result is 0.
MLong ZUL_Bitmap::GetMemSize() const {
  const MInt64 size = zul::BitmapFormatMemSize64(m_eFormat, m_lWidth, m_lHeight);
  return size > kMaxContainerBytes ? 0 : static_cast<MLong>(size);
}

// The planes are shared, not copied, so the returned pointers last only as long as this bitmap's
// buffer.
BITMAP_INFO ZUL_Bitmap::GetBitmapInfo() const {
  BITMAP_INFO info;
  info.eFormat = m_eFormat;
  info.lWidth = m_lWidth;
  info.lHeight = m_lHeight;
  for (int i = 0; i < 4; ++i) {
    info.lPitch[i] = m_lPitch[i];
    info.pPlane[i] = m_pPlane[i];
  }
  info.lMemSize = GetMemSize();
  return info;
}

// Fills a description that shares this bitmap's planes. Returns 2 for a null target and 3 for a
// format without an engine id; in the latter case size and pitches are already written, but the
// plane pointers are not.
MLong ZUL_Bitmap::buildMBitmap(MBITMAP* pMBitmap) const {
  if (pMBitmap == nullptr) return 2;
  pMBitmap->dwWidth = static_cast<MDWord>(m_lWidth);
  pMBitmap->dwHeight = static_cast<MDWord>(m_lHeight);
  for (int i = 0; i < 3; ++i) pMBitmap->lPitch[i] = m_lPitch[i];
  const MDWord id = zul::BitmapFormatSpaceId(m_eFormat);
  if (id == 0) {
    pMBitmap->dwSpaceID = 0;
    return 3;
  }
  pMBitmap->dwSpaceID = id;
  pMBitmap->pPlane[0] = m_pPlane[0];
  if (m_eFormat == BITMAP_FORMAT_NV21) {
    // In NV21 the V sample comes first, so U is one byte after plane 2: V at 1000 gives U at 1001.
    // The null test keeps a missing plane from becoming address 1. NV12 below mirrors this from
    // plane 1.
    pMBitmap->pPlane[1] = m_pPlane[2] ? m_pPlane[2] + 1 : nullptr;
    pMBitmap->pPlane[2] = m_pPlane[2];
  } else if (m_eFormat == BITMAP_FORMAT_NV12) {
    pMBitmap->pPlane[1] = m_pPlane[1];
    pMBitmap->pPlane[2] = m_pPlane[1] ? m_pPlane[1] + 1 : nullptr;
  } else {
    pMBitmap->pPlane[1] = m_pPlane[1];
    pMBitmap->pPlane[2] = m_pPlane[2];
  }
  return 0;
}

MLong ZUL_Bitmap::BitmapMemAlloc() {
  // The old buffer is gone from here on, even if the new allocation fails.
  BitmapMemFree();
  const MInt64 size = zul::BitmapFormatMemSize64(m_eFormat, m_lWidth, m_lHeight);
  if (size == 0) {
    zul::LogError("BitmapMemAlloc UN_IMPLEMENT bitmap format....");
    return -1;
  }
  MByte* buffer = size > kMaxContainerBytes
                      ? nullptr
                      : static_cast<MByte*>(MMemAlloc(nullptr, static_cast<MDWord>(size)));
  if (buffer == nullptr) {
    zul::LogError("BitmapMemAlloc malloc failed....");
    return -1;
  }
  // Marks plane 0 as owned; BitmapMemFree releases the buffer only while this count is above 0.
  ++m_lAllocCount;
  m_pPlane[0] = buffer;
  DistributePlane();
  return 0;
}

// Allocates a buffer laid out for a larger size while the bitmap keeps its own. A 6 by 4 bitmap in
// an 8 by 8 cover has the pitches and plane offsets of 8 by 8, yet still reports 6 by 4, and
// GetMemSize gives the size for 6 by 4 rather than that of the buffer.
MLong ZUL_Bitmap::BitmapMemAllocCovering(MLong lCoverWidth, MLong lCoverHeight) {
  if (lCoverWidth < m_lWidth || lCoverHeight < m_lHeight) return -1;
  const MLong width = m_lWidth;
  const MLong height = m_lHeight;
  // The cover's own layout, then the bitmap's size back over it.
  m_lWidth = lCoverWidth;
  m_lHeight = lCoverHeight;
  const MLong result = BitmapMemAlloc();
  // The size is restored on failure too, so the description survives a failed allocation.
  m_lWidth = width;
  m_lHeight = height;
  return result;
}

// Releases an owned buffer and merely forgets a borrowed one. Size and format are kept, because
// BitmapMemAlloc calls this first and then needs them. Clearing the pointers makes a second call
// harmless.
MLong ZUL_Bitmap::BitmapMemFree() {
  if (m_pPlane[0] != nullptr && m_lAllocCount > 0) {
    MMemFree(nullptr, m_pPlane[0]);
    --m_lAllocCount;
  }
  for (int i = 0; i < 4; ++i) {
    m_pPlane[i] = nullptr;
    m_lPitch[i] = 0;
  }
  return 0;
}

MLong ZUL_Bitmap::DistributePlane() {
  DistributeFormatPlanes(m_eFormat, m_lWidth, m_lHeight, m_pPlane, m_lPitch);
  return 0;
}

MLong ZUL_Bitmap::CopyBitmapPlane(MByte** ppPlane) {
  if (ppPlane == nullptr || ppPlane[0] == nullptr || m_pPlane[0] == nullptr) {
    zul::LogError("mpPlane is null, can't copy.");
    return -1;
  }
  return CopyPackedPlanes(m_eFormat, m_eFormat, false, m_lWidth, m_lHeight, ppPlane, m_pPlane);
}

// Without a plane 0 the caller's pointers are adopted as borrowed planes; otherwise the pixels are
// copied into the planes already here.
MLong ZUL_Bitmap::setPlane(MByte** ppPlane) {
  if (ppPlane == nullptr) return -1;
  if (m_pPlane[0] == nullptr) {
    for (int i = 0; i < 3; ++i) m_pPlane[i] = ppPlane[i];
    return 0;
  }
  return CopyBitmapPlane(ppPlane);
}

// --------------------------------------------------------------- ZUL_Picture

ZUL_Picture::ZUL_Picture()
    : m_eFormat(PICTURE_FORMAT_JPEG), m_lWidth(0), m_lHeight(0), m_lDataSize(0),
      m_lAllocCount(0), m_pData(nullptr) {}

ZUL_Picture::ZUL_Picture(PictureFormat eFormat, MByte* pData, MLong lSize, bool bCopy)
    : ZUL_Picture() {
  BuildPicture(eFormat, pData, lSize, bCopy);
}

// The delegated constructor sets the count to 0 and the pointer to null, so the free inside
// PictureMemAlloc has nothing to release.
ZUL_Picture::ZUL_Picture(const ZUL_Picture& other) : ZUL_Picture() {
  m_eFormat = other.m_eFormat;
  m_lWidth = other.m_lWidth;
  m_lHeight = other.m_lHeight;
  m_lDataSize = other.m_lDataSize;
  // PictureMemAlloc also returns 0 for a size below 1, without allocating, so the pointer has to
  // be tested as well.
  if (PictureMemAlloc() == 0 && m_pData != nullptr && other.m_pData != nullptr) {
    std::memcpy(m_pData, other.m_pData, static_cast<size_t>(m_lDataSize));
  }
}

ZUL_Picture& ZUL_Picture::operator=(const ZUL_Picture& other) {
  if (this == &other) return *this;
  PictureMemFree();
  // PictureMemFree clears only an owned pointer. A borrowed one left here would, with a new size
  // below 1, pass the test below and be written to.
  m_pData = nullptr;
  m_eFormat = other.m_eFormat;
  m_lWidth = other.m_lWidth;
  m_lHeight = other.m_lHeight;
  m_lDataSize = other.m_lDataSize;
  if (PictureMemAlloc() == 0 && m_pData != nullptr && other.m_pData != nullptr) {
    std::memcpy(m_pData, other.m_pData, static_cast<size_t>(m_lDataSize));
  }
  return *this;
}

ZUL_Picture::~ZUL_Picture() { PictureMemFree(); }

// Takes data by size alone and leaves width and height as they were. The source must not be this
// picture's own buffer, which is freed first.
MLong ZUL_Picture::BuildPicture(PictureFormat eFormat, MByte* pData, MLong lSize, bool bCopy) {
  // Data this picture owns goes back before the pointer is replaced.
  PictureMemFree();
  m_eFormat = eFormat;
  m_lDataSize = lSize;
  m_pData = nullptr;
  if (!bCopy) {
    m_pData = pData;
    return 0;
  }
  if (PictureMemAlloc() != 0) return -1;
  if (m_pData != nullptr) {
    if (pData != nullptr) {
      std::memcpy(m_pData, pData, static_cast<size_t>(m_lDataSize));
    } else {
      // A copy requested without source data gives a zero-filled buffer of the requested size.
      std::memset(m_pData, 0, static_cast<size_t>(m_lDataSize));
    }
  }
  return 0;
}

// Borrows a buffer whose size is derived as two bytes per pixel, so 100 by 50 gives 10,000. The
// buffer must really have that many bytes, because copying the picture reads all of them.
MLong ZUL_Picture::BuildPicture(PictureFormat eFormat, MByte* pData, MLong lWidth, MLong lHeight) {
  PictureMemFree();
  m_eFormat = eFormat;
  m_lWidth = lWidth;
  m_lHeight = lHeight;
  m_pData = pData;
  const MInt64 room = static_cast<MInt64>(lWidth) * lHeight * 2;
  // Both signs are tested because two negative sides would give a positive product. 40000 by 40000
  // needs 3,200,000,000 bytes and is refused; the size becomes 0, so a later copy reads nothing.
  if (lWidth < 0 || lHeight < 0 || room > kMaxContainerBytes) {
    m_lDataSize = 0;
    return -1;
  }
  m_lDataSize = static_cast<MLong>(room);
  return 0;
}

PICTURE_INFO ZUL_Picture::GetPictureInfo() const {
  PICTURE_INFO info;
  info.eFormat = m_eFormat;
  info.lWidth = m_lWidth;
  info.lHeight = m_lHeight;
  info.lDataSize = m_lDataSize;
  info.pData = m_pData;
  return info;
}

MLong ZUL_Picture::PictureMemAlloc() {
  PictureMemFree();
  // An empty picture counts as success and gets no buffer.
  if (m_lDataSize < 1) return 0;
  m_pData = static_cast<MByte*>(MMemAlloc(nullptr, static_cast<MDWord>(m_lDataSize)));
  if (m_pData == nullptr) {
    zul::LogError("sorry...m_pCompressedData malloc failed");
    return -1;
  }
  zul::LogInfo("m_pCompressedData malloc success");
  ++m_lAllocCount;
  return 0;
}

// Unlike BitmapMemFree, this leaves a borrowed pointer in place, so callers that need it gone
// clear it themselves.
MLong ZUL_Picture::PictureMemFree() {
  if (m_pData != nullptr && m_lAllocCount > 0) {
    MMemFree(nullptr, m_pData);
    --m_lAllocCount;
    m_pData = nullptr;
  }
  return 0;
}

// ------------------------------------------------------------------- CBitmap

CBitmap::CBitmap()
    : m_dwFormat(0), m_lWidth(0), m_lHeight(0), m_lDataSize(0), m_lPitch{0, 0, 0},
      m_pPlane{nullptr, nullptr, nullptr}, m_pOwned(nullptr) {}

CBitmap::CBitmap(MLong lWidth, MLong lHeight, MDWord dwFormat, MByte* pData, bool bCopy)
    : CBitmap() {
  m_dwFormat = dwFormat;
  // The format must be set before this call, which derives the data size from it.
  setBitmapSize(lWidth, lHeight);
  if (!bCopy) {
    m_pPlane[0] = pData;
    distributePlane();
  } else if (bitmapMemAlloc() == 0 && pData != nullptr) {
    // The source is read as one contiguous block of m_lDataSize bytes.
    std::memcpy(m_pPlane[0], pData, static_cast<size_t>(m_lDataSize));
  }
}

// For data known only by its byte count; width and height stay 0.
CBitmap::CBitmap(MLong lDataSize, MDWord dwFormat, MByte* pData, bool bCopy) : CBitmap() {
  m_lDataSize = lDataSize;
  m_dwFormat = dwFormat;
  if (!bCopy) {
    m_pPlane[0] = pData;
  } else if (bitmapMemAlloc() == 0 && pData != nullptr) {
    std::memcpy(m_pPlane[0], pData, static_cast<size_t>(m_lDataSize));
  }
}

// Borrows the planes and pitches of the descriptor. The data size, however, is that of the tight
// layout, not one computed from those pitches.
CBitmap::CBitmap(TRNX_OFFSCREEN* pOffscreen) : CBitmap() {
  if (pOffscreen == nullptr) return;
  m_lWidth = pOffscreen->i32Width;
  m_lHeight = pOffscreen->i32Height;
  for (int i = 0; i < 3; ++i) m_lPitch[i] = pOffscreen->pi32Pitch[i];
  MByte** src = pOffscreen->ppu8Plane;
  MDWord id = 0;
  // Both steps must succeed. An RGB code has an engine id but no BitmapFormat, so m_dwFormat and
  // the data size stay 0 while planes and pitches are still taken over.
  const MLong format = zul::SpaceIdOfOffscreenCode(pOffscreen->u32PixelArrayFormat, &id)
                           ? FormatOfSpaceId(id)
                           : static_cast<MLong>(BITMAP_FORMAT_INVALID);
  if (format != BITMAP_FORMAT_INVALID) {
    m_dwFormat = id;
    const MInt64 size = zul::BitmapFormatMemSize64(format, m_lWidth, m_lHeight);
    m_lDataSize = static_cast<MLong>(size > kMaxContainerBytes ? 0 : size);
  }
  // The semi-planar descriptors carry the start of the chroma plane.
  if (id == MPAF_NV12 && format != BITMAP_FORMAT_INVALID) {
    m_pPlane[0] = src[0];
    m_pPlane[1] = src[1];
    m_pPlane[2] = src[1] ? src[1] + 1 : nullptr;
  } else if (id == MPAF_NV21 && format != BITMAP_FORMAT_INVALID) {
    m_pPlane[0] = src[0];
    // The descriptor's plane 1 is the first V here, so 1000 becomes V at 1000 and U at 1001.
    m_pPlane[1] = src[1] ? src[1] + 1 : nullptr;
    m_pPlane[2] = src[1];
  } else {
    for (int i = 0; i < 3; ++i) m_pPlane[i] = src[i];
  }
}

CBitmap::CBitmap(const CBitmap& other) : CBitmap() {
  m_dwFormat = other.m_dwFormat;
  m_lWidth = other.m_lWidth;
  m_lHeight = other.m_lHeight;
  m_lDataSize = other.m_lDataSize;
  if (bitmapMemAlloc() == 0 && other.m_pPlane[0] != nullptr) {
    MByte* planes[3] = {other.m_pPlane[0], other.m_pPlane[1], other.m_pPlane[2]};
    copyBitmapPlane(planes);
  }
}

CBitmap& CBitmap::operator=(const CBitmap& other) {
  if (this == &other) return *this;
  m_dwFormat = other.m_dwFormat;
  m_lWidth = other.m_lWidth;
  m_lHeight = other.m_lHeight;
  m_lDataSize = other.m_lDataSize;
  if (bitmapMemAlloc() == 0 && other.m_pPlane[0] != nullptr) {
    MByte* planes[3] = {other.m_pPlane[0], other.m_pPlane[1], other.m_pPlane[2]};
    copyBitmapPlane(planes);
  }
  return *this;
}

CBitmap::~CBitmap() {}

void CBitmap::setBitmapSize(MLong lWidth, MLong lHeight) {
  m_lWidth = lWidth;
  m_lHeight = lHeight;
  const MLong format = FormatOfSpaceId(m_dwFormat);
  // For other formats the data size stays as it was; the overload below sets it directly.
  if (format == BITMAP_FORMAT_INVALID) return;
  const MInt64 size = zul::BitmapFormatMemSize64(format, lWidth, lHeight);
  m_lDataSize = static_cast<MLong>(size > kMaxContainerBytes ? 0 : size);
}

void CBitmap::setBitmapSize(MLong lDataSize) { m_lDataSize = lDataSize; }

// For a format known to the table these pitches last only until the next distributePlane, which
// puts the tight ones back.
void CBitmap::setBitmapPitch(MLong* plPitch) {
  if (plPitch == nullptr) return;
  for (int i = 0; i < 3; ++i) m_lPitch[i] = plPitch[i];
}

MLong CBitmap::bitmapMemAlloc() {
  // This returns before anything is released, so the present planes remain. If the allocation
  // below fails, they are already gone.
  if (m_lDataSize < 1) return -1;
  bitmapMemFree();
  MByte* buffer = new (std::nothrow) MByte[static_cast<size_t>(m_lDataSize)];
  if (buffer == nullptr) return -1;
  // Plane 0 and m_pOwned now hold the same address, which is how bitmapMemFree tells an own buffer
  // from a borrowed one.
  m_pOwned = buffer;
  m_pPlane[0] = buffer;
  distributePlane();
  return 0;
}

MLong CBitmap::bitmapMemFree() {
  if (m_pPlane[0] == nullptr) return 0;
  // A borrowed plane 0 is only forgotten, never released.
  if (m_pPlane[0] == m_pOwned) {
    delete[] m_pOwned;
    m_pOwned = nullptr;
  }
  for (int i = 0; i < 3; ++i) m_pPlane[i] = nullptr;
  return 0;
}

MLong CBitmap::distributePlane() {
  const MLong format = FormatOfSpaceId(m_dwFormat);
  // The copies start from the present values, so whatever DistributeFormatPlanes leaves alone is
  // written back unchanged.
  MByte* planes[4] = {m_pPlane[0], m_pPlane[1], m_pPlane[2], nullptr};
  MLong pitches[4] = {m_lPitch[0], m_lPitch[1], m_lPitch[2], 0};
  DistributeFormatPlanes(format, m_lWidth, m_lHeight, planes, pitches);
  for (int i = 0; i < 3; ++i) {
    m_pPlane[i] = planes[i];
    m_lPitch[i] = pitches[i];
  }
  return 0;
}

MLong CBitmap::copyBitmapPlane(MByte** ppPlane) {
  if (ppPlane == nullptr || ppPlane[0] == nullptr || m_pPlane[0] == nullptr) {
    zul::LogError("mpPlane is null, can't copy.");
    return -1;
  }
  const MLong format = FormatOfSpaceId(m_dwFormat);
  // These cases are copied as one block of m_lDataSize bytes from plane 0, so the source planes
  // must be contiguous; its planes 1 and 2 are only logged.
  if (format == BITMAP_FORMAT_INVALID || format == BITMAP_FORMAT_I444) {
    zul::LogVerbose("bitmap format:%x", static_cast<unsigned>(m_dwFormat));
    zul::LogVerbose("src plane{%p, %p, %p}", static_cast<void*>(ppPlane[0]),
                    static_cast<void*>(ppPlane[1]), static_cast<void*>(ppPlane[2]));
    zul::LogVerbose("dst plane{%p, %p, %p}", static_cast<void*>(m_pPlane[0]),
                    static_cast<void*>(m_pPlane[1]), static_cast<void*>(m_pPlane[2]));
    if (m_lDataSize > 0) std::memcpy(m_pPlane[0], ppPlane[0], static_cast<size_t>(m_lDataSize));
    return 0;
  }
  return CopyPackedPlanes(format, static_cast<MLong>(m_dwFormat), true, m_lWidth, m_lHeight,
                          ppPlane, m_pPlane);
}

MLong CBitmap::setBitmapPlane(MByte** ppPlane) {
  if (ppPlane == nullptr) return -1;
  if (m_pPlane[0] == nullptr) {
    for (int i = 0; i < 3; ++i) m_pPlane[i] = ppPlane[i];
    return 0;
  }
  return copyBitmapPlane(ppPlane);
}

// The reverse of the constructor from TRNX_OFFSCREEN. The descriptor shares the planes and must
// not be used after they are freed.
MLong CBitmap::getTrnxOffScreen(TRNX_OFFSCREEN* pOffscreen) {
  if (pOffscreen == nullptr) return -1;
  pOffscreen->i32Width = m_lWidth;
  pOffscreen->i32Height = m_lHeight;
  for (int i = 0; i < 3; ++i) pOffscreen->pi32Pitch[i] = m_lPitch[i];
  MDWord code = 0;
  // When either test fails, the descriptor keeps the format code it came with.
  if (FormatOfSpaceId(m_dwFormat) != BITMAP_FORMAT_INVALID &&
      zul::OffscreenCodeOfSpaceId(m_dwFormat, &code)) {
    pOffscreen->u32PixelArrayFormat = code;
  }
  // The semi-planar descriptors carry the start of the chroma plane.
  if (m_dwFormat == MPAF_NV12 || m_dwFormat == MPAF_NV21) {
    pOffscreen->ppu8Plane[0] = m_pPlane[0];
    // Picks the first chroma byte, U for NV12 and V for NV21. The descriptor's plane 2 is not
    // written for these formats.
    pOffscreen->ppu8Plane[1] = m_dwFormat == MPAF_NV12 ? m_pPlane[1] : m_pPlane[2];
    return 0;
  }
  for (int i = 0; i < 3; ++i) pOffscreen->ppu8Plane[i] = m_pPlane[i];
  return 0;
}
