// The tag table of the EXIF record. Tag numbers and directories are those
// of EXIF 2.2 (section 4.6); names are exiftool's, so that the command-line
// dump and its JSON form match what exiftool prints for the same fields.
#include "metadata/exif_tags_internal.h"

namespace zul::meta {
namespace {

// Describes where and how each field of the EXIF record is stored, one table row per field, and
// looks rows up in two ways. FindFieldTag goes from the tag a caller names to a row;
// FindDirectoryTag goes from a directory and the number found in it to a row. Both scan linearly
// and return pointers into the constant table, so a row's address also yields its index, which
// SlotOf turns into a presence slot. The order of the rows is therefore part of the record's
// layout and of the writer's output, not a matter of style.
constexpr uint16_t kNoAlias = 0;

// The number fills both field_tag and number, since outside the Interoperability directory callers
// use the TIFF number itself. For example, the Orientation row becomes field_tag 274, number 274,
// alias 0, size 2 and the offset of wOrientation. Directory, access and form are given without
// their enum prefix, which the macro adds. The offset is cast to 16 bits, so a field 65536 bytes
// or more into ExifInfo would be silently given a wrong offset.
#define ROW(number, alias, ifd, access, form, size, types, field, name)                      \
  {number, number, alias, Ifd::ifd, Access::access, Form::form, size, types,                 \
   static_cast<uint16_t>(offsetof(ExifInfo, field)), name}
// Interoperability numbers 1 and 2 are also the numbers of GPSLatitudeRef and GPSLatitude, so a
// caller's tag alone could not tell them apart. These rows therefore carry a separate field_tag
// for callers and keep 1 or 2 as the number stored in the file.
#define INTEROP_ROW(field_tag, number, access, form, size, types, field, name)               \
  {field_tag, number, kNoAlias, Ifd::kInterop, Access::access, Form::form, size, types,      \
   static_cast<uint16_t>(offsetof(ExifInfo, field)), name}

}  // namespace

// The row index selects the entry in wPresence and dwDeleteFlag, so inserting or moving a slot row
// shifts the slots of the rows behind it. The last three rows must stay last, where SlotOf gives
// -1 for them. Within IFD0, EXIF, Interoperability and GPS the numbers must ascend, because the
// writer emits entries in table order. A new slot row also needs kPresenceSlots raised; with too
// few rows the array still compiles and ends in zeroed rows with null names. Size 0 marks values
// whose length varies.
const TagInfo kTagTable[kTagCount] = {
    ROW(256, kNoAlias, kIfd0, kFixed, kU16, 2, kTypesInteger, wImageWidth, "ImageWidth"),
    ROW(257, kNoAlias, kIfd0, kFixed, kU16, 2, kTypesInteger, wImageLength, "ImageHeight"),
    ROW(270, kNoAlias, kIfd0, kText, kText, 0, kTypesBytes, pImageDescription, "ImageDescription"),
    ROW(271, kNoAlias, kIfd0, kText, kText, 0, kTypesBytes, pMake, "Make"),
    ROW(272, kNoAlias, kIfd0, kText, kText, 0, kTypesBytes, pModel, "Model"),
    ROW(274, kNoAlias, kIfd0, kFixed, kU16, 2, kTypesInteger, wOrientation, "Orientation"),
    ROW(282, kNoAlias, kIfd0, kFixed, kRational, 8, kTypesRational, XResolution, "XResolution"),
    ROW(283, kNoAlias, kIfd0, kFixed, kRational, 8, kTypesRational, YResolution, "YResolution"),
    ROW(296, kNoAlias, kIfd0, kFixed, kU32, 4, kTypesInteger, dwResolutionUnit, "ResolutionUnit"),
    ROW(305, kNoAlias, kIfd0, kText, kText, 0, kTypesBytes, pSoftware, "Software"),
    ROW(306, kNoAlias, kIfd0, kFixed, kDate20, 20, kTypesBytes, DateTime, "ModifyDate"),
    ROW(531, kNoAlias, kIfd0, kFixed, kU16, 2, kTypesInteger, wYCbCrPositioning, "YCbCrPositioning"),
    ROW(33432, kNoAlias, kIfd0, kText, kText, 0, kTypesBytes, pCopyright, "Copyright"),
    ROW(34665, kNoAlias, kIfd0, kReadOnly, kU32, 4, kTypesInteger, dwExifIFDPointer, "ExifOffset"),
    ROW(34853, kNoAlias, kIfd0, kNone, kU32, 4, kTypesInteger, dwGPSInfoIFDPointer, "GPSInfo"),

    ROW(33434, kNoAlias, kExif, kFixed, kRational, 8, kTypesRational, ExposureTime, "ExposureTime"),
    ROW(33437, kNoAlias, kExif, kFixed, kRational, 8, kTypesRational, FNumber, "FNumber"),
    ROW(34850, kNoAlias, kExif, kFixed, kU16, 2, kTypesInteger, wExposureProgram, "ExposureProgram"),
    ROW(34855, kNoAlias, kExif, kArray, kIsoArray, 0, kTypesInteger, pISOSpeedRatings, "ISO"),
    ROW(34856, kNoAlias, kExif, kText, kText, 0, kTypesBytes, pOECF, "Opto-ElectricConvFactor"),
    ROW(36864, kNoAlias, kExif, kFixed, kBytes4, 4, kTypesBytes, ExifVersion, "ExifVersion"),
    ROW(36867, kNoAlias, kExif, kFixed, kDate20, 20, kTypesBytes, DateTimeOriginal, "DateTimeOriginal"),
    ROW(36868, kNoAlias, kExif, kFixed, kDate20, 20, kTypesBytes, DateTimeDigitized, "CreateDate"),
    ROW(37121, kNoAlias, kExif, kFixed, kBytes4, 4, kTypesBytes, ComponentsConfiguration,
        "ComponentsConfiguration"),
    ROW(37122, kNoAlias, kExif, kFixed, kRational, 8, kTypesRational, CompressedBitsPerPixel,
        "CompressedBitsPerPixel"),
    ROW(37377, kNoAlias, kExif, kFixed, kSRational, 8, kTypesRational, ShutterSpeedValue,
        "ShutterSpeedValue"),
    ROW(37378, kNoAlias, kExif, kFixed, kRational, 8, kTypesRational, ApertureValue, "ApertureValue"),
    ROW(37379, kNoAlias, kExif, kFixed, kSRational, 8, kTypesRational, BrightnessValue,
        "BrightnessValue"),
    ROW(37380, kNoAlias, kExif, kFixed, kSRational, 8, kTypesRational, ExposureBiasValue,
        "ExposureCompensation"),
    ROW(37381, kNoAlias, kExif, kFixed, kRational, 8, kTypesRational, MaxApertureValue,
        "MaxApertureValue"),
    ROW(37382, kNoAlias, kExif, kFixed, kRational, 8, kTypesRational, SubjectDistance,
        "SubjectDistance"),
    ROW(37383, kNoAlias, kExif, kFixed, kU32, 4, kTypesInteger, dwMeteringMode, "MeteringMode"),
    ROW(37384, kNoAlias, kExif, kFixed, kU16, 2, kTypesInteger, wLightSource, "LightSource"),
    ROW(37385, kNoAlias, kExif, kFixed, kU16, 2, kTypesInteger, wFlash, "Flash"),
    ROW(37386, kNoAlias, kExif, kFixed, kRational, 8, kTypesRational, FocalLength, "FocalLength"),
    ROW(37500, kNoAlias, kExif, kBytes, kMakerNote, 0, kTypesBytes, pMakerNote, "MakerNote"),
    ROW(37510, kNoAlias, kExif, kText, kCodedText, 0, kTypesBytes, pUserComment, "UserComment"),
    ROW(40960, 0x00A0, kExif, kFixed, kBytes4, 4, kTypesBytes, FlashpixVersion, "FlashpixVersion"),
    ROW(40961, 0x01A0, kExif, kFixed, kU16, 2, kTypesInteger, wColorSpace, "ColorSpace"),
    ROW(40962, 0x02A0, kExif, kFixed, kU16, 2, kTypesInteger, wPixelXDimension, "ExifImageWidth"),
    ROW(40963, 0x03A0, kExif, kFixed, kU16, 2, kTypesInteger, wPixelYDimension, "ExifImageHeight"),
    ROW(40964, kNoAlias, kExif, kText, kText, 0, kTypesBytes, pRelatedSoundFile, "RelatedSoundFile"),
    ROW(40965, kNoAlias, kExif, kReadOnly, kU32, 4, kTypesInteger, dwInteroperabilityIFDPointer,
        "InteropOffset"),
    ROW(41483, kNoAlias, kExif, kFixed, kRational, 8, kTypesRational, FlashEnergy, "FlashEnergy"),
    ROW(41484, kNoAlias, kExif, kText, kText, 0, kTypesBytes, pSpatialFrequencyResponse,
        "SpatialFrequencyResponse"),
    ROW(41492, kNoAlias, kExif, kFixed, kU16Pair, 4, kTypesInteger, SubjectLocation, "SubjectLocation"),
    ROW(41493, kNoAlias, kExif, kFixed, kRational, 8, kTypesRational, ExposureIndex, "ExposureIndex"),
    ROW(41495, kNoAlias, kExif, kFixed, kU16, 2, kTypesInteger, wSensingMethod, "SensingMethod"),
    ROW(41728, kNoAlias, kExif, kFixed, kU8, 1, kTypesInteger8, byFileSource, "FileSource"),
    ROW(41729, kNoAlias, kExif, kFixed, kU8, 1, kTypesInteger8, bySceneType, "SceneType"),
    ROW(41985, kNoAlias, kExif, kFixed, kU16, 2, kTypesInteger, wCustomRendered, "CustomRendered"),
    ROW(41986, kNoAlias, kExif, kFixed, kU16, 2, kTypesInteger, wExposureMode, "ExposureMode"),
    ROW(41987, kNoAlias, kExif, kFixed, kU16, 2, kTypesInteger, wWhiteBalance, "WhiteBalance"),
    ROW(41988, kNoAlias, kExif, kFixed, kRational, 8, kTypesRational, DigitalZoomRatio,
        "DigitalZoomRatio"),
    ROW(41989, kNoAlias, kExif, kFixed, kU16, 2, kTypesInteger, wFocalLengthIn35mmFilm,
        "FocalLengthIn35mmFormat"),
    ROW(41990, kNoAlias, kExif, kFixed, kU16, 2, kTypesInteger, wSceneCaptureType, "SceneCaptureType"),
    ROW(41991, kNoAlias, kExif, kFixed, kU16, 2, kTypesInteger, wGainControl, "GainControl"),
    ROW(41992, kNoAlias, kExif, kFixed, kU16, 2, kTypesInteger, wContrast, "Contrast"),
    ROW(41993, kNoAlias, kExif, kFixed, kU16, 2, kTypesInteger, wSaturation, "Saturation"),
    ROW(41994, kNoAlias, kExif, kFixed, kU16, 2, kTypesInteger, wSharpness, "Sharpness"),

    INTEROP_ROW(ME_TAG_INTEROP_INDEX, 1, kText, kInteropIndex, 0, kTypesBytes, pInteroperabilityIndex,
                "InteropIndex"),
    INTEROP_ROW(ME_TAG_INTEROP_VERSION, 2, kFixed, kBytes4, 4, kTypesBytes, InteroperabilityVersion,
                "InteropVersion"),

    ROW(0, kNoAlias, kGps, kFixed, kBytes4, 4, kTypesBytes, GPSVersionID, "GPSVersionID"),
    ROW(1, kNoAlias, kGps, kFixed, kChar, 1, kTypesGpsRef, GPSLatitudeRef, "GPSLatitudeRef"),
    ROW(2, kNoAlias, kGps, kFixed, kRational3, 24, kTypesRational, GPSLatitude, "GPSLatitude"),
    ROW(3, kNoAlias, kGps, kFixed, kChar, 1, kTypesGpsRef, GPSLongitudeRef, "GPSLongitudeRef"),
    ROW(4, kNoAlias, kGps, kFixed, kRational3, 24, kTypesRational, GPSLongitude, "GPSLongitude"),
    ROW(5, kNoAlias, kGps, kFixed, kU8, 1, kTypesInteger8, byGPSAltitudeRef, "GPSAltitudeRef"),
    ROW(6, kNoAlias, kGps, kFixed, kRational, 8, kTypesRational, GPSAltitude, "GPSAltitude"),
    ROW(28, kNoAlias, kGps, kText, kCodedText, 0, kTypesBytes, pGPSAreaInformation,
        "GPSAreaInformation"),

    ROW(513, kNoAlias, kIfd1, kReadOnly, kU32, 4, kTypesInteger, dwJPEGInterchangeFormat,
        "ThumbnailOffset"),
    ROW(514, kNoAlias, kIfd1, kReadOnly, kU32, 4, kTypesInteger, dwJPEGInterchangeFormatLength,
        "ThumbnailLength"),

    // No field tag and no presence slot: read from IFD1, written by the
    // writer into the IFD1 it makes.
    ROW(256, kNoAlias, kIfd1, kNone, kU32, 4, kTypesInteger, dwThumbnailWidth, "ImageWidth"),
    ROW(257, kNoAlias, kIfd1, kNone, kU32, 4, kTypesInteger, dwThumbnailLength, "ImageHeight"),
    ROW(274, kNoAlias, kIfd1, kNone, kU16, 2, kTypesInteger, wThumbnailOrientation, "Orientation"),
};

#undef ROW
#undef INTEROP_ROW

// Returns string literals, which the caller must not free.
const char* GroupName(Ifd ifd) {
  switch (ifd) {
    case Ifd::kIfd0: return "IFD0";
    case Ifd::kExif: return "ExifIFD";
    case Ifd::kInterop: return "InteropIFD";
    case Ifd::kGps: return "GPS";
    case Ifd::kIfd1: return "IFD1";
  }
  // Reached only by a value outside the five enumerators, such as one cast from an integer; the
  // empty name spares callers a null check.
  return "";
}

// Rows with Access::kNone can be returned too, GPSInfo (34853) for one, so a caller has to check
// access itself. The first match wins, which is why field tags must differ among the slot rows.
const TagInfo* FindFieldTag(uint32_t field_tag) {
  // Stopping at kPresenceSlots means a row found here has a slot of 0 or more.
  // bExistInteroperabilty relies on this when it indexes wPresence with the result unchecked.
  for (int i = 0; i < kPresenceSlots; ++i) {
    if (kTagTable[i].field_tag == field_tag) return &kTagTable[i];
  }
  return nullptr;
}

// Covers the whole table, unlike FindFieldTag, so the thumbnail's width, length and orientation
// rows can be found when IFD1 is read.
const TagInfo* FindDirectoryTag(Ifd ifd, uint16_t number) {
  for (const TagInfo& row : kTagTable) {
    // Numbers repeat between directories: 256 is wImageWidth in IFD0 but dwThumbnailWidth in IFD1.
    // Without this test the IFD0 row would be taken for both.
    if (row.ifd != ifd) continue;
    // An alias is the number with its two bytes swapped: ColorSpace is 40961, or 0xA001, so an
    // entry numbered 0x01A0 finds it as well. The test against kNoAlias keeps an entry numbered 0
    // from matching the first row of its directory that has no alias; in IFD0 that would be
    // ImageWidth.
    if (row.number == number || (row.alias != kNoAlias && row.alias == number)) return &row;
  }
  return nullptr;
}

}  // namespace zul::meta
