// Every exported conversion kernel, one row each:
//
//   K(ExportedName, Source, Target, Resampler, Orientation, Block, SrcId, DstId)
//
// Source:      kSrcYuv (planar, semi-planar or packed YUV through the job's
//              plane layout), kSrcGrey, kSrcRgb, kSrcNone (does nothing).
// Target:      kDstYuv (Y plane plus two chroma planes through the layout),
//              kDstRgb (packed RGB pixels).
// Resampler:   kResOne (1:1 only), kResNearest, kResBilinear.
// Orientation: the direction the kernel is written for (kOrAny: every one).
//              Kernels read the real direction from the job; the
//              orientation picks the loop order and the test job.
// Block:       1, 2 or 4 rows per band.
// SrcId/DstId: the colour-space ids of the job the kernel is made for (the
//              test table builds its job from them).
//
// The odd spellings of the exported names live here and nowhere else.
#ifndef ZUL_POSTPROCESS_KERNELS_KERNEL_LIST_INTERNAL_H
#define ZUL_POSTPROCESS_KERNELS_KERNEL_LIST_INTERNAL_H

// The three YUYV-target families built from one pattern: Prefix_To_YUYV_*
// and PrefixtoYUYVFast_* for RGB24, planar (I420) and grey sources.
#define ZUL_PP_YUYV_PATTERN(K, P, S, SRCID)                                           \
  K(P##_To_YUYV_Fast_NORESAMPLE_2x2_R90, S, kDstYuv, kResOne, kOrR90, 2, SRCID, MPAF_YUYV)   \
  K(P##_To_YUYV_Fast_NORESAMPLE_2x2_MLR, S, kDstYuv, kResOne, kOrMirror, 2, SRCID, MPAF_YUYV) \
  K(P##_To_YUYV_Fast_NORESAMPLE_2x2_R180, S, kDstYuv, kResOne, kOrR180, 2, SRCID, MPAF_YUYV) \
  K(P##_To_YUYV_Fast_NORESAMPLE_2x2_SXY, S, kDstYuv, kResOne, kOrSwapXY, 2, SRCID, MPAF_YUYV) \
  K(P##_To_YUYV_Fast_NORESAMPLE_2x2_R270, S, kDstYuv, kResOne, kOrR270, 2, SRCID, MPAF_YUYV) \
  K(P##toYUYVFast_NORESAMPLE, S, kDstYuv, kResOne, kOrR0, 1, SRCID, MPAF_YUYV)              \
  K(P##_To_YUYV_Fast_NORESAMPLE_2x2, S, kDstYuv, kResOne, kOrR0, 2, SRCID, MPAF_YUYV)        \
  K(P##_To_YUYV_NOREAMPLE_ROTATE_Fast, S, kDstYuv, kResOne, kOrAny, 1, SRCID, MPAF_YUYV)     \
  K(P##_To_YUYV_Fast_2x2_R90, S, kDstYuv, kResNearest, kOrR90, 2, SRCID, MPAF_YUYV)          \
  K(P##_To_YUYV_Fast_2x2_MLR, S, kDstYuv, kResNearest, kOrMirror, 2, SRCID, MPAF_YUYV)       \
  K(P##_To_YUYV_Fast_2x2_R180, S, kDstYuv, kResNearest, kOrR180, 2, SRCID, MPAF_YUYV)        \
  K(P##_To_YUYV_Fast_2x2_SXY, S, kDstYuv, kResNearest, kOrSwapXY, 2, SRCID, MPAF_YUYV)       \
  K(P##_To_YUYV_Fast_2x2_R270, S, kDstYuv, kResNearest, kOrR270, 2, SRCID, MPAF_YUYV)        \
  K(P##toYUYVFast_RESAMPLE, S, kDstYuv, kResNearest, kOrR0, 1, SRCID, MPAF_YUYV)             \
  K(P##_To_YUYV_Fast_2x2, S, kDstYuv, kResNearest, kOrR0, 2, SRCID, MPAF_YUYV)               \
  K(P##_To_YUYV_Fast, S, kDstYuv, kResNearest, kOrAny, 1, SRCID, MPAF_YUYV)

// Calls K once per row, so one list can yield declarations, as ZUL_PP_DECLARE_KERNEL does, or
// other per-kernel code; K must take all eight arguments or be variadic. ZUL_PP_YUYV_PATTERN adds
// 16 rows per prefix: I420 gives I420_To_YUYV_Fast and I420toYUYVFast_RESAMPLE among others, so a
// hand-written row must not repeat a name the pattern pastes together. RGB24 sources with a YUYV
// target therefore sit here, not in ZUL_PP_RGB_KERNELS. Each line but the last needs its trailing
// backslash, and notes inside must use the block form, since a line comment would swallow the rows
// spliced after it.
#define ZUL_PP_YUV_KERNELS(K)                                                                          \
  /* Planar, semi-planar and YUYV to planar and semi-planar. */                                          \
  K(I422_TO_I420_NORESAMPLE_4x4, kSrcYuv, kDstYuv, kResOne, kOrR0, 4, MPAF_I422H, MPAF_I420)            \
  K(I422_TO_I420_NORESAMPLE, kSrcYuv, kDstYuv, kResOne, kOrR0, 1, MPAF_I422V, MPAF_I420)                \
  K(YUV_TO_YUV_NORESAMPLE_NO_4x4, kSrcYuv, kDstYuv, kResOne, kOrR0, 4, MPAF_I420, MPAF_I420)            \
  K(YUV_TO_YUV_NORESAMPLE_NO_1x1, kSrcYuv, kDstYuv, kResOne, kOrR0, 1, MPAF_I444, MPAF_I444)            \
  K(NV21toI420Fast_NORESAMPLE_R0_4x4, kSrcYuv, kDstYuv, kResOne, kOrR0, 4, MPAF_NV21, MPAF_I420)        \
  K(NV21VtoI420Fast_NORESAMPLE_R270_4x4, kSrcYuv, kDstYuv, kResOne, kOrR270, 4, MPAF_NV21, MPAF_I420)   \
  K(NV21VtoI420Fast_NORESAMPLE_R270_2x2, kSrcYuv, kDstYuv, kResOne, kOrR270, 2, MPAF_NV21, MPAF_I420)   \
  K(NV21toI420Fast_Nearest_RESAMPLE_R0_4x4, kSrcYuv, kDstYuv, kResNearest, kOrR0, 4, MPAF_NV21,         \
    MPAF_I420)                                                                                           \
  K(NV21toI420Fast_Nearest_RESAMPLE_R0_1x1, kSrcYuv, kDstYuv, kResNearest, kOrR0, 1, MPAF_NV21,         \
    MPAF_I420)                                                                                           \
  K(YUYVtoI420Fast_NORESAMPLE_R0_4x4, kSrcYuv, kDstYuv, kResOne, kOrR0, 4, MPAF_YUYV, MPAF_I420)        \
  K(YUV422toI420Fast_NORESAMPLE_R0_4x4, kSrcYuv, kDstYuv, kResOne, kOrR0, 4, MPAF_YUV422_SP, MPAF_I420) \
  K(NV12_TO_NV21_NORESAMPLE_R180_4x4, kSrcYuv, kDstYuv, kResOne, kOrR180, 4, MPAF_NV12, MPAF_NV21)      \
  K(NV12_TO_NV21_NORESAMPLE_R180, kSrcYuv, kDstYuv, kResOne, kOrR180, 1, MPAF_NV21, MPAF_NV12)          \
  K(NV12_TO_NV21_NORESAMPLE_4x4, kSrcYuv, kDstYuv, kResOne, kOrR0, 4, MPAF_NV12, MPAF_NV21)             \
  K(NV12_TO_NV21_NORESAMPLE, kSrcYuv, kDstYuv, kResOne, kOrR0, 1, MPAF_NV21, MPAF_NV12)                 \
  K(NV12_TO_NV21_NORESAMPLE_Rotate, kSrcYuv, kDstYuv, kResOne, kOrAny, 1, MPAF_NV12, MPAF_NV21)         \
  K(NV12_TO_NV12_NORESAMPLE_Rotate, kSrcYuv, kDstYuv, kResOne, kOrAny, 1, MPAF_NV12, MPAF_NV12)         \
  K(NV12_TO_NV12_NORESAMPLE_Rotate180, kSrcYuv, kDstYuv, kResOne, kOrR180, 1, MPAF_NV21, MPAF_NV21)     \
  K(YUVtoNV21Fast_NORESAMPLE_R0_4x4, kSrcYuv, kDstYuv, kResOne, kOrR0, 4, MPAF_I420, MPAF_NV21)         \
  K(YUVtoNV21Fast_NORESAMPLE_H_Flip_4x4, kSrcYuv, kDstYuv, kResOne, kOrMirror, 4, MPAF_I420, MPAF_NV21) \
  K(YUVtoNV21Fast_NORESAMPLE_V_Flip_4x4, kSrcYuv, kDstYuv, kResOne, kOrFlip, 4, MPAF_I420, MPAF_NV12)   \
  K(YUVtoNV21Fast_NORESAMPLE_R180_4x4, kSrcYuv, kDstYuv, kResOne, kOrR180, 4, MPAF_I422H, MPAF_NV21)    \
  K(YUVtoNV21Fast_NORESAMPLE_SwapXY_4x4, kSrcYuv, kDstYuv, kResOne, kOrSwapXY, 4, MPAF_I444, MPAF_NV21) \
  K(YUVtoNV21Fast_NORESAMPLE_R90_4x4, kSrcYuv, kDstYuv, kResOne, kOrR90, 4, MPAF_I420, MPAF_NV21)       \
  K(YUVtoNV21Fast_NORESAMPLE_R270_4x4, kSrcYuv, kDstYuv, kResOne, kOrR270, 4, MPAF_I422V, MPAF_NV12)    \
  K(YUVtoYUV422Fast_NORESAMPLE_R0_4x4, kSrcYuv, kDstYuv, kResOne, kOrR0, 4, MPAF_I420, MPAF_YUV422_SP)  \
  K(YUVtoYUV422Fast_NORESAMPLE_H_Flip_4x4, kSrcYuv, kDstYuv, kResOne, kOrMirror, 4, MPAF_I422H,         \
    MPAF_YUV422_SP)                                                                                      \
  K(YUVtoYUV422Fast_NORESAMPLE_V_Flip_4x4, kSrcYuv, kDstYuv, kResOne, kOrFlip, 4, MPAF_I444,            \
    MPAF_YUV422_SP)                                                                                      \
  K(YUVtoYUV422Fast_NORESAMPLE_R180_4x4, kSrcYuv, kDstYuv, kResOne, kOrR180, 4, MPAF_I420,              \
    MPAF_YUV422_SP)                                                                                      \
  K(YUVtoYUV422Fast_NORESAMPLE_SwapXY_4x4, kSrcYuv, kDstYuv, kResOne, kOrSwapXY, 4, MPAF_I422V,         \
    MPAF_YUV422_SP)                                                                                      \
  K(YUVtoYUV422Fast_NORESAMPLE_R90_4x4, kSrcYuv, kDstYuv, kResOne, kOrR90, 4, MPAF_I420, MPAF_YUV422_SP) \
  K(YUVtoYUV422Fast_NORESAMPLE_R270_4x4, kSrcYuv, kDstYuv, kResOne, kOrR270, 4, MPAF_I444,              \
    MPAF_YUV422_SP)                                                                                      \
  K(YUV422toYUV422Fast_NORESAMPLE_H_Flip_4x4, kSrcYuv, kDstYuv, kResOne, kOrMirror, 4, MPAF_YUV422_SP,  \
    MPAF_YUV422_SP)                                                                                      \
  K(YUV422toYUV422Fast_NORESAMPLE_R90_4x4, kSrcYuv, kDstYuv, kResOne, kOrR90, 4, MPAF_YUV422_SP,        \
    MPAF_YUV422_SP)                                                                                      \
  K(YUV422toYUV422Fast_NORESAMPLE_R270_4x4, kSrcYuv, kDstYuv, kResOne, kOrR270, 4, MPAF_YUV422_SP,      \
    MPAF_YUV422_SP)                                                                                      \
  K(YUV422toYUV422Fast_NORESAMPLE_V_Flip_4x4, kSrcYuv, kDstYuv, kResOne, kOrFlip, 4, MPAF_YUV422_SP,    \
    MPAF_YUV422_SP)                                                                                      \
  K(YUV422toYUV422Fast_NORESAMPLE_R180_4x4, kSrcYuv, kDstYuv, kResOne, kOrR180, 4, MPAF_YUV422_SP,      \
    MPAF_YUV422_SP)                                                                                      \
  K(YUV422toYUV422Fast_N_RESAMPLE_R0_4x4, kSrcYuv, kDstYuv, kResNearest, kOrR0, 4, MPAF_YUV422_SP,      \
    MPAF_YUV422_SP)                                                                                      \
  K(NV21toNV21Fast_NORESAMPLE_R270_4x4, kSrcYuv, kDstYuv, kResOne, kOrR270, 4, MPAF_NV21, MPAF_NV21)    \
  K(NV21toNV21Fast_NORESAMPLE_R180_4x4, kSrcYuv, kDstYuv, kResOne, kOrR180, 4, MPAF_NV12, MPAF_NV12)    \
  K(NV21toNV21Fast_NORESAMPLE_V_Flip_4x4, kSrcYuv, kDstYuv, kResOne, kOrFlip, 4, MPAF_NV21, MPAF_NV21)  \
  K(NV21toNV21Fast_NORESAMPLE_H_Flip_4x4, kSrcYuv, kDstYuv, kResOne, kOrMirror, 4, MPAF_NV21, MPAF_NV21) \
  K(NV21toNV21Fast_NORESAMPLE_R90_4x4, kSrcYuv, kDstYuv, kResOne, kOrR90, 4, MPAF_NV21, MPAF_NV21)      \
  K(NV21toNV21Fast_N_RESAMPLE_R0_4x4, kSrcYuv, kDstYuv, kResNearest, kOrR0, 4, MPAF_NV21, MPAF_NV21)    \
  K(NV21_To_NV21_REAMPLE_NOROTATE_BILINEAR_Fast_2x2, kSrcYuv, kDstYuv, kResBilinear, kOrR0, 2,          \
    MPAF_NV21, MPAF_NV21)                                                                                \
  K(NV21_To_NV21_REAMPLE_NOROTATE_BILINEAR_Fast, kSrcYuv, kDstYuv, kResBilinear, kOrR0, 1, MPAF_NV12,   \
    MPAF_NV12)                                                                                           \
  K(YUYVtoYUYVFast_N_RESAMPLE_R0_4x4, kSrcYuv, kDstYuv, kResNearest, kOrR0, 4, MPAF_YUYV, MPAF_YUYV)    \
  /* Planar to planar with scaling or rotation. */                                                       \
  K(I420_To_I422_Fast_NORESAMPLE_90, kSrcYuv, kDstYuv, kResOne, kOrR90, 1, MPAF_I420, MPAF_I422H)       \
  K(I420_To_I422_Fast_90, kSrcYuv, kDstYuv, kResNearest, kOrR90, 1, MPAF_I420, MPAF_I422V)              \
  K(YUV_To_YUV_NOREAMPLE_ROTATE_Fast, kSrcYuv, kDstYuv, kResOne, kOrAny, 1, MPAF_I422H, MPAF_I422H)     \
  K(YUV_To_YUV_NOREAMPLE_ROTATE_Fast_4x4, kSrcYuv, kDstYuv, kResOne, kOrAny, 4, MPAF_I420, MPAF_I420)   \
  K(I420_To_I420_REAMPLE_NOROTATE_Fast, kSrcYuv, kDstYuv, kResNearest, kOrR0, 1, MPAF_I420, MPAF_I420)  \
  K(I420_To_I420_REAMPLE_NOROTATE_BILINEAR_Fast, kSrcYuv, kDstYuv, kResBilinear, kOrR0, 1, MPAF_I420,   \
    MPAF_I420)                                                                                           \
  K(I420_To_I420_REAMPLE_NOROTATE_BILINEAR_Fast_1x1, kSrcYuv, kDstYuv, kResBilinear, kOrR0, 1,          \
    MPAF_I420, MPAF_I420)                                                                                \
  K(I420_To_I420_REAMPLE_NOROTATE_BILINEAR_Fast_4x4, kSrcYuv, kDstYuv, kResBilinear, kOrR0, 4,          \
    MPAF_I420, MPAF_I420)                                                                                \
  K(I422H_To_I422H_REAMPLE_NOROTATE_Fast, kSrcYuv, kDstYuv, kResNearest, kOrR0, 1, MPAF_I422H,          \
    MPAF_I422H)                                                                                          \
  K(I422H_To_I422H_REAMPLE_NOROTATE_BILINEAR_Fast, kSrcYuv, kDstYuv, kResBilinear, kOrR0, 1,            \
    MPAF_I422H, MPAF_I422H)                                                                              \
  K(I422V_To_I422V_REAMPLE_NOROTATE_Fast, kSrcYuv, kDstYuv, kResNearest, kOrR0, 1, MPAF_I422V,          \
    MPAF_I422V)                                                                                          \
  K(I422V_To_I422V_REAMPLE_BILINEAR_NOROTATE_Fast, kSrcYuv, kDstYuv, kResBilinear, kOrR0, 1,            \
    MPAF_I422V, MPAF_I422V)                                                                              \
  K(I444_To_I444_REAMPLE_NOROTATE_Fast, kSrcYuv, kDstYuv, kResNearest, kOrR0, 1, MPAF_I444, MPAF_I444)  \
  K(I444_To_I444_REAMPLE_BILINEAR_NOROTATE_Fast, kSrcYuv, kDstYuv, kResBilinear, kOrR0, 1, MPAF_I444,   \
    MPAF_I444)                                                                                           \
  /* YUYV targets. */                                                                                    \
  ZUL_PP_YUYV_PATTERN(K, RGB24, kSrcRgb, MPAF_RGB24_R8G8B8)                                       \
  ZUL_PP_YUYV_PATTERN(K, I420, kSrcYuv, MPAF_I420)                                                 \
  ZUL_PP_YUYV_PATTERN(K, Gray, kSrcGrey, MPAF_GRAY8)                                               \
  K(I420toYUYVFast_NORESAMPLE_90, kSrcYuv, kDstYuv, kResOne, kOrR90, 1, MPAF_I420, MPAF_YUYV)           \
  K(I420toYUYVFast_RESAMPLE_90, kSrcYuv, kDstYuv, kResNearest, kOrR90, 1, MPAF_I420, MPAF_YUYV)         \
  K(I420_To_YUYV_Fast_NORESAMPLE_90, kSrcYuv, kDstYuv, kResOne, kOrR90, 1, MPAF_I420, MPAF_YUYV)        \
  K(RGB24toYUYVFast_NORESAMPLE_90, kSrcRgb, kDstYuv, kResOne, kOrR90, 1, MPAF_RGB24_R8G8B8, MPAF_YUYV)  \
  K(GraytoYUYVFast_NORESAMPLE_90, kSrcGrey, kDstYuv, kResOne, kOrR90, 1, MPAF_GRAY8, MPAF_YUYV)         \
  K(I420toYUYVFast, kSrcNone, kDstYuv, kResNearest, kOrR0, 1, MPAF_I420, MPAF_YUYV)                     \
  K(I420_To_YUYV_Fast_90, kSrcNone, kDstYuv, kResNearest, kOrR90, 1, MPAF_I420, MPAF_YUYV)              \
  K(YUYVtoYUYVFast_NORESAMPLE, kSrcYuv, kDstYuv, kResOne, kOrR0, 1, MPAF_YUYV, MPAF_YUYV)               \
  K(YUYVtoYUYVFast_NORESAMPLE_90, kSrcYuv, kDstYuv, kResOne, kOrR90, 1, MPAF_YUYV, MPAF_YUYV)           \
  K(YUYVtoYUYVFast_NORESAMPLE_180, kSrcYuv, kDstYuv, kResOne, kOrR180, 1, MPAF_YUYV, MPAF_YUYV)         \
  K(YUYVtoYUYVFast_NORESAMPLE_270, kSrcYuv, kDstYuv, kResOne, kOrR270, 1, MPAF_YUYV, MPAF_YUYV)

// Every exported kernel with an RGB target or an RGB source outside the
// YUYV pattern, in the same form as ZUL_PP_YUV_KERNELS (Target kDstRgb:
// packed RGB pixels).
#define ZUL_PP_RGB_KERNELS(K) \
  K(YUV2RGBFast_NORESAMPLE_B8G8R8, kSrcYuv, kDstRgb, kResOne, kOrAny, 1, MPAF_I420, MPAF_RGB24_B8G8R8) \
  K(YUV2RGBFast_B8G8R8_Nearest, kSrcYuv, kDstRgb, kResNearest, kOrAny, 1, MPAF_I422H, MPAF_RGB24_B8G8R8) \
  K(YUV2RGBFast_B8G8R8, kSrcYuv, kDstRgb, kResBilinear, kOrAny, 1, MPAF_I444, MPAF_RGB24_B8G8R8) \
  K(YUV2RGBFast_NORESAMPLE, kSrcYuv, kDstRgb, kResOne, kOrAny, 1, MPAF_I420, MPAF_RGB24_R8G8B8) \
  K(YUV2RGBFast_R8G8B8_Nearest, kSrcYuv, kDstRgb, kResNearest, kOrAny, 1, MPAF_I422V, MPAF_RGB24_R8G8B8) \
  K(YUV2RGBFast, kSrcYuv, kDstRgb, kResBilinear, kOrAny, 1, MPAF_I420, MPAF_RGB24_R8G8B8) \
  K(RGB2YUVFast_NORESAMPLE_NOROTATE_R8G8B8_4x4, kSrcRgb, kDstYuv, kResOne, kOrR0, 4, MPAF_RGB24_R8G8B8, MPAF_I420) \
  K(RGB2YUVFast_NORESAMPLE_NOROTATE_R8G8B8_2x2, kSrcRgb, kDstYuv, kResOne, kOrR0, 2, MPAF_RGB24_R8G8B8, MPAF_I420) \
  K(RGB2YUVFast_NORESAMPLE, kSrcRgb, kDstYuv, kResOne, kOrAny, 1, MPAF_RGB24_R8G8B8, MPAF_I422H) \
  K(RGB2YUVFast, kSrcRgb, kDstYuv, kResBilinear, kOrAny, 1, MPAF_RGB24_R8G8B8, MPAF_I420) \
  K(YUV2RGBFast_NORESAMPLE_B5G6R5, kSrcYuv, kDstRgb, kResOne, kOrAny, 1, MPAF_I420, MPAF_RGB16_B5G6R5) \
  K(YUV2RGBFast_NORESAMPLE_B5G6R5_4x4, kSrcYuv, kDstRgb, kResOne, kOrAny, 4, MPAF_I420, MPAF_RGB16_B5G6R5) \
  K(YUV2RGBFast_B5G6R5_Nearest, kSrcYuv, kDstRgb, kResNearest, kOrAny, 1, MPAF_I422H, MPAF_RGB16_B5G6R5) \
  K(YUV2RGBFast_B5G6R5, kSrcYuv, kDstRgb, kResBilinear, kOrAny, 1, MPAF_I444, MPAF_RGB16_B5G6R5) \
  K(YUV2RGBFast_NORESAMPLE_R5G6B5, kSrcYuv, kDstRgb, kResOne, kOrAny, 1, MPAF_I420, MPAF_RGB16_R5G6B5) \
  K(YUV2RGBFast_NORESAMPLE_R5G6B5_4x4_Dither, kSrcYuv, kDstRgb, kResOne, kOrAny, 4, MPAF_I420, MPAF_RGB16_R5G6B5) \
  K(YUV2RGBFast_NORESAMPLE_R5G6B5_4x4, kSrcYuv, kDstRgb, kResOne, kOrAny, 4, MPAF_I422V, MPAF_RGB16_R5G6B5) \
  K(YUV2RGBFast_R5G6B5, kSrcYuv, kDstRgb, kResBilinear, kOrAny, 1, MPAF_I420, MPAF_RGB16_R5G6B5) \
  K(YUV2RGBFast_R5G6B5_NODither_2x2, kSrcYuv, kDstRgb, kResBilinear, kOrR0, 2, MPAF_I420, MPAF_RGB16_R5G6B5) \
  K(YUV2RGBFast_R5G6B5_NODither, kSrcYuv, kDstRgb, kResBilinear, kOrAny, 1, MPAF_I444, MPAF_RGB16_R5G6B5) \
  K(YUV2RGBFast_R5G6B5_Nearest_2x2, kSrcYuv, kDstRgb, kResNearest, kOrR0, 2, MPAF_I420, MPAF_RGB16_R5G6B5) \
  K(YUV2RGBFast_R5G6B5_Nearest, kSrcYuv, kDstRgb, kResNearest, kOrAny, 1, MPAF_I420, MPAF_RGB16_R5G6B5) \
  K(NV21_TO_RGBFast_R5G6B5_Nearest_2x2, kSrcYuv, kDstRgb, kResNearest, kOrR0, 2, MPAF_NV12, MPAF_RGB16_R5G6B5) \
  K(NV21_TO_RGBFast_R5G6B5_Nearest, kSrcYuv, kDstRgb, kResNearest, kOrFlip, 1, MPAF_NV21, MPAF_RGB16_R5G6B5) \
  K(NV21_TO_RGBFast_R5G6B5_NoResample_2x2, kSrcYuv, kDstRgb, kResOne, kOrR0, 2, MPAF_NV12, MPAF_RGB16_R5G6B5) \
  K(NV21_TO_RGBFast_R5G6B5_NoResample, kSrcYuv, kDstRgb, kResOne, kOrFlip, 1, MPAF_NV12, MPAF_RGB16_R5G6B5) \
  K(NV21_To_RGB565_NoResample_2x2, kSrcYuv, kDstRgb, kResOne, kOrR0, 2, MPAF_NV21, MPAF_RGB16_R5G6B5) \
  K(NV21_To_RGB565_NoResample_4x4, kSrcYuv, kDstRgb, kResOne, kOrFlip, 4, MPAF_NV21, MPAF_RGB16_R5G6B5) \
  K(NV21_To_RGB565_NoResample_2x2_Dither, kSrcYuv, kDstRgb, kResOne, kOrR0, 2, MPAF_NV21, MPAF_RGB16_R5G6B5) \
  K(NV21_To_RGB565_NoResample_4x4_R270, kSrcYuv, kDstRgb, kResOne, kOrR270, 4, MPAF_NV21, MPAF_RGB16_R5G6B5) \
  K(NV21_To_RGB565_NoResample_2x2_R270, kSrcYuv, kDstRgb, kResOne, kOrR270, 2, MPAF_NV21, MPAF_RGB16_R5G6B5) \
  K(NV21_To_RGB565_NoResample_2x2_R270_Dither, kSrcYuv, kDstRgb, kResOne, kOrR270, 2, MPAF_NV21, MPAF_RGB16_R5G6B5) \
  K(RGB2YUVFast_NORESAMPLE_NOROTATE_R5G6B5_4x4, kSrcRgb, kDstYuv, kResOne, kOrR0, 4, MPAF_RGB16_R5G6B5, MPAF_I420) \
  K(RGB2YUVFast_NORESAMPLE_NOROTATE_R5G6B5_2x2, kSrcRgb, kDstYuv, kResOne, kOrR0, 2, MPAF_RGB16_R5G6B5, MPAF_I420) \
  K(RGB2YUVFast_NORESAMPLE_R5G6B5, kSrcRgb, kDstYuv, kResOne, kOrAny, 1, MPAF_RGB16_R5G6B5, MPAF_I444) \
  K(RGB2YUVFast_R5G6B5, kSrcRgb, kDstYuv, kResBilinear, kOrAny, 1, MPAF_RGB16_R5G6B5, MPAF_I422V) \
  K(BGR2YUYVFast_NORESAMPLE_NOROTATE_B5G6R5_4x4, kSrcRgb, kDstYuv, kResOne, kOrR0, 4, MPAF_RGB16_B5G6R5, MPAF_YUYV) \
  K(BGR2YUYVFast_NORESAMPLE_B5G6R5, kSrcRgb, kDstYuv, kResOne, kOrR0, 1, MPAF_RGB16_B5G6R5, MPAF_YUYV) \
  K(RGB2YUYVFast_NORESAMPLE_NOROTATE_R5G6B5_4x4, kSrcRgb, kDstYuv, kResOne, kOrR0, 4, MPAF_RGB16_R5G6B5, MPAF_YUYV) \
  K(RGB2YUYVFast_NORESAMPLE_R5G6B5, kSrcRgb, kDstYuv, kResOne, kOrR0, 1, MPAF_RGB16_R5G6B5, MPAF_YUYV) \
  K(I420toBGR32_Fast_NORESAMPLE, kSrcYuv, kDstRgb, kResOne, kOrR0, 4, MPAF_I420, MPAF_RGB32_B8G8R8) \
  K(I420toBGR32_Any_Fast_1x1, kSrcYuv, kDstRgb, kResNearest, kOrAny, 1, MPAF_I422H, MPAF_RGB32_B8G8R8) \
  K(I420toBGR32_Fast_BilNear, kSrcYuv, kDstRgb, kResBilinear, kOrAny, 1, MPAF_I420, MPAF_RGB32_B8G8R8) \
  K(I420toBGR32_Fast_4x4, kSrcYuv, kDstRgb, kResNearest, kOrR0, 4, MPAF_I420, MPAF_RGB32_B8G8R8) \
  K(I420toRGB32_Fast_NORESAMPLE_90, kSrcYuv, kDstRgb, kResOne, kOrR90, 4, MPAF_I420, MPAF_RGB32_R8G8B8) \
  K(I420toRGB32_Fast_NORESAMPLE, kSrcYuv, kDstRgb, kResOne, kOrR0, 4, MPAF_I420, MPAF_RGB32_R8G8B8) \
  K(I420toRGB32_Fast_NORESAMPLE_1x1, kSrcYuv, kDstRgb, kResOne, kOrR0, 1, MPAF_I420, MPAF_RGB32_A8R8G8B8) \
  K(I420toRGB32_Any_Fast_1x1, kSrcYuv, kDstRgb, kResNearest, kOrAny, 1, MPAF_I422V, MPAF_RGB32_R8G8B8) \
  K(I420toRGB32_Fast, kSrcYuv, kDstRgb, kResNearest, kOrR0, 4, MPAF_I420, MPAF_RGB32_R8G8B8) \
  K(I420toRGB32_Fast_1x1, kSrcYuv, kDstRgb, kResNearest, kOrR0, 1, MPAF_I420, MPAF_RGB32_R8G8B8A8) \
  K(I420toRGB32_R0_Fast_BilNear_4x4, kSrcYuv, kDstRgb, kResBilinear, kOrR0, 4, MPAF_I420, MPAF_RGB32_R8G8B8) \
  K(I420toRGB32_Fast_BilNear, kSrcYuv, kDstRgb, kResBilinear, kOrAny, 1, MPAF_I422H, MPAF_RGB32_R8G8B8) \
  K(I420toRGB32_Fast_90, kSrcYuv, kDstRgb, kResNearest, kOrR90, 4, MPAF_I420, MPAF_RGB32_R8G8B8) \
  K(I420toRGB32_Fast_90_1x1, kSrcYuv, kDstRgb, kResNearest, kOrR90, 1, MPAF_I420, MPAF_RGB32_R8G8B8) \
  K(GreytoBGR32_Fast_BilNear, kSrcGrey, kDstRgb, kResBilinear, kOrAny, 1, MPAF_GRAY8, MPAF_RGB32_B8G8R8) \
  K(YV12toRGB32_Fast_NORESAMPLE_4x4, kSrcYuv, kDstRgb, kResOne, kOrR0, 4, MPAF_YV12, MPAF_RGB32_R8G8B8) \
  K(YV12toRGB32_Fast_NORESAMPLE_1x1, kSrcYuv, kDstRgb, kResOne, kOrR0, 1, MPAF_YV12, MPAF_RGB32_R8G8B8) \
  K(I444toRGB32_Any_Fast_1x1, kSrcYuv, kDstRgb, kResNearest, kOrAny, 1, MPAF_I444, MPAF_RGB32_B8G8R8) \
  K(YUYVtoRGB32_Fast_NORESAMPLE, kSrcYuv, kDstRgb, kResOne, kOrR0, 4, MPAF_YUYV, MPAF_RGB32_R8G8B8) \
  K(RGB32toYUYV_Fast_NORESAMPLE, kSrcRgb, kDstYuv, kResOne, kOrR0, 4, MPAF_RGB32_R8G8B8, MPAF_YUYV) \
  K(RGB32toYUYV_Fast_NORESAMPLE_90, kSrcRgb, kDstYuv, kResOne, kOrR90, 4, MPAF_RGB32_B8G8R8, MPAF_YUYV) \
  K(RGB32toYUYV_Fast_NORESAMPLE_180, kSrcRgb, kDstYuv, kResOne, kOrR180, 4, MPAF_RGB32_R8G8B8A8, MPAF_YUYV) \
  K(RGB32toYUYV_Fast_NORESAMPLE_270, kSrcRgb, kDstYuv, kResOne, kOrR270, 4, MPAF_RGB32_R8G8B8, MPAF_YUYV) \
  K(NV12_TO_RGB32Fast_NORESAMPLE_4x4, kSrcYuv, kDstRgb, kResOne, kOrR0, 4, MPAF_NV21, MPAF_RGB32_R8G8B8) \
  K(NV12_TO_RGB32Fast_NORESAMPLE, kSrcYuv, kDstRgb, kResOne, kOrR0, 1, MPAF_NV12, MPAF_RGB32_A8R8G8B8) \
  K(I444_TO_RGB32Fast_NORESAMPLE, kSrcYuv, kDstRgb, kResOne, kOrR0, 1, MPAF_I444, MPAF_RGB32_R8G8B8A8) \
  K(I444toBGR32_Fast_BilNear, kSrcYuv, kDstRgb, kResBilinear, kOrR0, 1, MPAF_I444, MPAF_RGB32_B8G8R8) \
  /* RGB to RGB. */ \
  K(BGR2RGBFast_RGB888_N_RESIZE_4x4, kSrcRgb, kDstRgb, kResNearest, kOrAny, 4, MPAF_RGB24_B8G8R8, MPAF_RGB24_R8G8B8) \
  K(RGB2RGBFast_RGB888_N_RESIZE_4x4, kSrcRgb, kDstRgb, kResNearest, kOrAny, 4, MPAF_RGB24_B8G8R8, MPAF_RGB24_B8G8R8) \
  K(RGB2RGBFast_RGB888_N_RESIZE, kSrcRgb, kDstRgb, kResNearest, kOrAny, 1, MPAF_RGB24_B8G8R8, MPAF_RGB24_B8G8R8) \
  K(RGB2RGBFast_RGB888_N_RESIZE_2x2, kSrcRgb, kDstRgb, kResBilinear, kOrAny, 2, MPAF_RGB24_R8G8B8, MPAF_RGB24_R8G8B8) \
  K(RGB2RGBFast_NORESAMPLE, kSrcRgb, kDstRgb, kResOne, kOrAny, 1, MPAF_RGB24_R8G8B8, MPAF_RGB24_R8G8B8) \
  K(RGB2RGBFast, kSrcRgb, kDstRgb, kResBilinear, kOrAny, 1, MPAF_RGB24_R8G8B8, MPAF_RGB24_R8G8B8) \
  K(RGB2RGBFast_RGB888_N_RESIZE_4x4_R0, kSrcRgb, kDstRgb, kResNearest, kOrR0, 4, MPAF_RGB24_R8G8B8, MPAF_RGB24_R8G8B8) \
  K(RGB2RGBFast_RGB888_N_RESIZE_4x4_VERTICAL, kSrcRgb, kDstRgb, kResNearest, kOrFlip, 4, MPAF_RGB24_R8G8B8, MPAF_RGB24_R8G8B8) \
  K(RGB2RGBFast_RGB888_N_RESIZE_4x4_SwapXY, kSrcRgb, kDstRgb, kResNearest, kOrSwapXY, 4, MPAF_RGB24_R8G8B8, MPAF_RGB24_R8G8B8) \
  K(RGB2RGBFast_RGB888_N_RESIZE_4x4_R270, kSrcRgb, kDstRgb, kResNearest, kOrR270, 4, MPAF_RGB24_R8G8B8, MPAF_RGB24_R8G8B8) \
  K(RGB2RGBFast_RGB888_N_RESIZE_4x4_R90, kSrcRgb, kDstRgb, kResNearest, kOrR90, 4, MPAF_RGB24_R8G8B8, MPAF_RGB24_R8G8B8) \
  K(RGB2RGBFast_RGB888_N_RESIZE_4x4_R180, kSrcRgb, kDstRgb, kResNearest, kOrR180, 4, MPAF_RGB24_R8G8B8, MPAF_RGB24_R8G8B8) \
  K(RGB2RGBFast_RGB888_N_RESIZE_4x4_HORIZONTAL, kSrcRgb, kDstRgb, kResNearest, kOrMirror, 4, MPAF_RGB24_R8G8B8, MPAF_RGB24_R8G8B8) \
  K(RGB2RGBFast_Nearest, kSrcRgb, kDstRgb, kResNearest, kOrAny, 1, MPAF_RGB24_R8G8B8, MPAF_RGB24_R8G8B8) \
  K(RGB2RGBFast_RGB32_TO_RGB24_NORESAMPLE, kSrcRgb, kDstRgb, kResOne, kOrAny, 1, MPAF_RGB32_R8G8B8, MPAF_RGB24_R8G8B8) \
  K(RGB2RGBFast_NORESAMPLE_R5G6B5_2x2_R90, kSrcRgb, kDstRgb, kResOne, kOrR90, 2, MPAF_RGB16_R5G6B5, MPAF_RGB16_R5G6B5) \
  K(RGB2RGBFast_NORESAMPLE_R5G6B5, kSrcRgb, kDstRgb, kResOne, kOrAny, 1, MPAF_RGB16_R5G6B5, MPAF_RGB16_R5G6B5) \
  K(RGB2RGBFast_R5G6B5_BILINAR_RESIZE_2x2, kSrcRgb, kDstRgb, kResBilinear, kOrAny, 2, MPAF_RGB16_B5G6R5, MPAF_RGB16_B5G6R5) \
  K(RGB2RGBFast_R5G6B5, kSrcRgb, kDstRgb, kResBilinear, kOrAny, 1, MPAF_RGB16_R5G6B5, MPAF_RGB16_R5G6B5) \
  K(RGB2RGBFast_R5G6B5_N_RESIZE_4x4, kSrcRgb, kDstRgb, kResNearest, kOrR0, 4, MPAF_RGB16_R5G6B5, MPAF_RGB16_R5G6B5) \
  K(RGB2RGBFast_R5G6B5_N_Resize, kSrcRgb, kDstRgb, kResNearest, kOrAny, 1, MPAF_RGB16_B5G6R5, MPAF_RGB16_B5G6R5) \
  K(RGB2RGBFast_R5G6B5_Nearest, kSrcRgb, kDstRgb, kResNearest, kOrAny, 1, MPAF_RGB16_R5G6B5, MPAF_RGB16_R5G6B5) \
  K(BGR888Fast_R5G6B5_Resample_4x4, kSrcRgb, kDstRgb, kResNearest, kOrAny, 4, MPAF_RGB24_B8G8R8, MPAF_RGB16_R5G6B5) \
  K(RGB888Fast_R5G6B5_Resample_BILINEAR_2x2, kSrcRgb, kDstRgb, kResBilinear, kOrAny, 2, MPAF_RGB24_B8G8R8, MPAF_RGB16_B5G6R5) \
  K(RGB888Fast_R5G6B5_Resample_4x4, kSrcRgb, kDstRgb, kResNearest, kOrAny, 4, MPAF_RGB24_B8G8R8, MPAF_RGB16_B5G6R5) \
  K(RGB888Fast_NORESAMPLE_R5G6B5_Dither, kSrcRgb, kDstRgb, kResOne, kOrR0, 1, MPAF_RGB24_R8G8B8, MPAF_RGB16_R5G6B5) \
  K(RGB888Fast_NORESAMPLE_R5G6B5, kSrcRgb, kDstRgb, kResOne, kOrR0, 1, MPAF_RGB24_R8G8B8, MPAF_RGB16_R5G6B5) \
  K(RGB888Fast_R5G6B5_Resample_BILINEAR_1x1, kSrcRgb, kDstRgb, kResBilinear, kOrAny, 1, MPAF_RGB24_R8G8B8, MPAF_RGB16_R5G6B5) \
  K(RGB888Fast_R5G6B5, kSrcRgb, kDstRgb, kResNearest, kOrR0, 1, MPAF_RGB24_R8G8B8, MPAF_RGB16_R5G6B5) \
  K(RGB888Fast_R5G6B5_Resample, kSrcRgb, kDstRgb, kResNearest, kOrAny, 1, MPAF_RGB24_R8G8B8, MPAF_RGB16_R5G6B5) \
  K(RGB2RGBFast_BGR32_N_RESIZE_1x1, kSrcRgb, kDstRgb, kResNearest, kOrAny, 1, MPAF_RGB32_B8G8R8, MPAF_RGB32_B8G8R8) \
  K(RGB2RGBFast_BGR32_N_RESIZE_4x4_R0, kSrcRgb, kDstRgb, kResNearest, kOrR0, 4, MPAF_RGB32_B8G8R8, MPAF_RGB32_B8G8R8) \
  K(RGB2RGBFast_BGR32_N_RESIZE_4x4, kSrcRgb, kDstRgb, kResNearest, kOrAny, 4, MPAF_RGB32_B8G8R8, MPAF_RGB32_B8G8R8) \
  K(RGB2RGBFast_RGB32_N_RESIZE, kSrcRgb, kDstRgb, kResNearest, kOrAny, 1, MPAF_RGB32_R8G8B8A8, MPAF_RGB32_R8G8B8A8) \
  K(RGB2RGBFast_RGB32_TO_RGB32__BILINEARN_RESIZE_4x4, kSrcRgb, kDstRgb, kResBilinear, kOrAny, 4, MPAF_RGB32_R8G8B8, MPAF_RGB32_A8R8G8B8) \
  K(RGB2RGBFast_RGB32_TO_RGB32__BILINEARN_RESIZE_1x1, kSrcRgb, kDstRgb, kResBilinear, kOrAny, 1, MPAF_RGB32_R8G8B8, MPAF_RGB32_R8G8B8) \
  K(RGB2RGBFast_RGB24_To_RGB32_NO_NO_AlphaSpecial, kSrcRgb, kDstRgb, kResOne, kOrR0, 1, MPAF_RGB24_R8G8B8, MPAF_RGB32_R8G8B8) \
  K(RGB2RGBFast_RGB24_TO_RGB32__BILINEARN_RESIZE_2x2, kSrcRgb, kDstRgb, kResBilinear, kOrR90, 2, MPAF_RGB24_B8G8R8, MPAF_RGB32_R8G8B8) \
  K(RGB2RGBFast_RGB24_TO_RGB32__NoResample, kSrcRgb, kDstRgb, kResOne, kOrR90, 1, MPAF_RGB24_R8G8B8, MPAF_RGB32_R8G8B8A8) \
  K(RGB2RGBFast_RGB24_TO_RGB32__BILINEARN_RESIZE_1x1, kSrcRgb, kDstRgb, kResBilinear, kOrAny, 1, MPAF_RGB24_R8G8B8, MPAF_RGB32_B8G8R8) \
  K(RGB2RGBFast_RGB24_TO_RGB32__Nearest_RESIZE_1x1, kSrcRgb, kDstRgb, kResNearest, kOrAny, 1, MPAF_RGB24_R8G8B8, MPAF_RGB32_R8G8B8) \
  K(RGB2RGBFast_BGR24_TO_BGR32_N_RESIZE_4x4, kSrcRgb, kDstRgb, kResNearest, kOrAny, 4, MPAF_RGB24_B8G8R8, MPAF_RGB32_B8G8R8) \
  K(RGB2RGBFast_RGB32_TO_RGB24_N_RESIZE_2x2, kSrcRgb, kDstRgb, kResBilinear, kOrAny, 2, MPAF_RGB32_R8G8B8, MPAF_RGB24_R8G8B8) \
  K(RGB2RGBFast_RGB32_TO_RGB24_N_RESIZE_1x1, kSrcRgb, kDstRgb, kResBilinear, kOrAny, 1, MPAF_RGB32_A8R8G8B8, MPAF_RGB24_R8G8B8) \
  K(RGB2RGBFast_BGR32_TO_BGR24_N_RESIZE_4x4, kSrcRgb, kDstRgb, kResNearest, kOrAny, 4, MPAF_RGB32_B8G8R8, MPAF_RGB24_B8G8R8) \
  K(RGB2RGBFast_RGBA_N_RESIZE_4x4, kSrcRgb, kDstRgb, kResNearest, kOrAny, 4, MPAF_RGB32_R8G8B8A8, MPAF_RGB32_R8G8B8) \
  K(RGB32toRGB32_Fast_Resample_4x4, kSrcRgb, kDstRgb, kResNearest, kOrAny, 4, MPAF_RGB32_R8G8B8, MPAF_RGB32_R8G8B8)

#endif  // ZUL_POSTPROCESS_KERNELS_KERNEL_LIST_INTERNAL_H
