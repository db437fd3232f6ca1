// The EXIF info record behind the opaque ExifInfo of zul/zul_metadata.h.
// Its layout is private to the library; only the kind, its first 32-bit
// word, is shared by both record kinds. Every field is named by a row of the
// tag table (exif_tags_internal.h), which also gives each tag its slot in the
// presence-count and delete-flag tables.
#ifndef ZUL_METADATA_EXIF_INFO_INTERNAL_H
#define ZUL_METADATA_EXIF_INFO_INTERNAL_H

#include <cstdint>

#include "zul/zul_metadata.h"

namespace zul::meta {

constexpr uint32_t kRecordKindBasic = 0;
constexpr uint32_t kRecordKindFull = 1;

// One presence count and one delete flag per tag with a presence slot.
constexpr int kPresenceSlots = 72;

struct Rational {
  uint32_t num;
  uint32_t den;
};

struct SRational {
  int32_t num;
  int32_t den;
};

// Kind 0: what a caller gets from MeCreateExifInfo(.., 0). The library looks
// only at its kind.
struct BasicExifInfo {
  MDWord dwKind;
  MDWord dwReserved[3];
  MDWord dwXResolution;
  MDWord dwYResolution;
  MDWord dwResolutionUnit;
};

}  // namespace zul::meta

// Kind 1. Texts are NUL-terminated and owned, as are the ISOSpeedRatings
// array and the MakerNote bytes; fixed character fields carry no terminator.
struct __tag_ExifInfo {
  MDWord dwKind;

  // IFD0
  MWord wImageWidth;
  MWord wImageLength;
  char* pMake;
  char* pModel;
  char* pImageDescription;
  char* pSoftware;
  char* pCopyright;
  MWord wOrientation;
  MWord wYCbCrPositioning;
  zul::meta::Rational XResolution;
  zul::meta::Rational YResolution;
  MDWord dwResolutionUnit;
  char DateTime[20];
  MDWord dwExifIFDPointer;
  MDWord dwGPSInfoIFDPointer;

  // EXIF IFD
  char DateTimeOriginal[20];
  char DateTimeDigitized[20];
  MByte ExifVersion[4];
  MByte ComponentsConfiguration[4];
  MByte FlashpixVersion[4];
  char* pUserComment;  // the comment body, without its character code
  char* pRelatedSoundFile;
  char* pOECF;
  char* pSpatialFrequencyResponse;
  MByte byFileSource;
  MByte bySceneType;
  MWord wFlash;
  MWord* pISOSpeedRatings;  // presence count = number of values
  MWord SubjectLocation[2];  // X, Y
  MWord wLightSource;
  MWord wExposureProgram;
  MWord wColorSpace;
  MWord wSensingMethod;
  MWord wPixelXDimension;
  MWord wPixelYDimension;
  MWord wWhiteBalance;
  MWord wContrast;
  MWord wSaturation;
  MWord wSharpness;
  MWord wSceneCaptureType;
  MWord wExposureMode;
  MWord wCustomRendered;
  MWord wFocalLengthIn35mmFilm;
  MWord wGainControl;
  MDWord dwMeteringMode;
  zul::meta::SRational ShutterSpeedValue;
  zul::meta::Rational FNumber;
  zul::meta::Rational ApertureValue;
  zul::meta::Rational CompressedBitsPerPixel;
  zul::meta::Rational ExposureTime;
  zul::meta::Rational FocalLength;
  zul::meta::SRational BrightnessValue;
  zul::meta::SRational ExposureBiasValue;
  zul::meta::Rational MaxApertureValue;
  zul::meta::Rational SubjectDistance;
  zul::meta::Rational FlashEnergy;
  zul::meta::Rational ExposureIndex;
  zul::meta::Rational DigitalZoomRatio;
  MByte* pMakerNote;  // presence count = number of bytes
  MDWord dwInteroperabilityIFDPointer;

  // Interoperability IFD
  char* pInteroperabilityIndex;
  MByte InteroperabilityVersion[4];

  // GPS IFD
  MByte GPSVersionID[4];
  char GPSLatitudeRef;
  char GPSLongitudeRef;
  MByte byGPSAltitudeRef;
  zul::meta::Rational GPSLatitude[3];  // degrees, minutes, seconds
  zul::meta::Rational GPSLongitude[3];
  zul::meta::Rational GPSAltitude;
  char* pGPSAreaInformation;  // the text body, without its character code

  // IFD1
  MDWord dwJPEGInterchangeFormat;
  MDWord dwJPEGInterchangeFormatLength;
  MDWord dwThumbnailWidth;
  MDWord dwThumbnailLength;
  MWord wThumbnailOrientation;

  // Presence counts: 0 absent. ISOSpeedRatings counts values, MakerNote
  // bytes; for every other tag only zero or nonzero matters.
  MWord wPresence[zul::meta::kPresenceSlots];
  // Delete flags, nonzero = deleted; consulted by the writer for a few tags.
  MDWord dwDeleteFlag[zul::meta::kPresenceSlots];
};

#endif  // ZUL_METADATA_EXIF_INFO_INTERNAL_H
