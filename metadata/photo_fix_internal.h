// The photo-fix settings by name, in the order the packet carries them: the
// packet writer and reader and the command line walk this one table.
#ifndef ZUL_METADATA_PHOTO_FIX_INTERNAL_H
#define ZUL_METADATA_PHOTO_FIX_INTERNAL_H

#include "zul/zul_metadata.h"

namespace zul::meta {

struct PhotoFixSetting {
  const char* name;  // the field's name; the packet's attribute is "crs:" + name
  MLong PhotoFixInfo::*field;
};

#define ZUL_PHOTO_FIX_SETTING(name) PhotoFixSetting{#name, &PhotoFixInfo::name}
inline constexpr PhotoFixSetting kPhotoFixSettings[] = {
    ZUL_PHOTO_FIX_SETTING(RedHue),      ZUL_PHOTO_FIX_SETTING(GreenHue),
    ZUL_PHOTO_FIX_SETTING(BlueHue),     ZUL_PHOTO_FIX_SETTING(Saturation),
    ZUL_PHOTO_FIX_SETTING(Brightness),  ZUL_PHOTO_FIX_SETTING(Contrast),
    ZUL_PHOTO_FIX_SETTING(ContrastMin), ZUL_PHOTO_FIX_SETTING(Sharpness),
    ZUL_PHOTO_FIX_SETTING(Shadows),     ZUL_PHOTO_FIX_SETTING(FillLight),
    ZUL_PHOTO_FIX_SETTING(ColorNoiseReduction), ZUL_PHOTO_FIX_SETTING(Zoom),
    ZUL_PHOTO_FIX_SETTING(RotDegree),   ZUL_PHOTO_FIX_SETTING(Cropleft),
    ZUL_PHOTO_FIX_SETTING(Croptop),     ZUL_PHOTO_FIX_SETTING(Cropright),
    ZUL_PHOTO_FIX_SETTING(Cropbottom),
};
#undef ZUL_PHOTO_FIX_SETTING
static_assert(sizeof kPhotoFixSettings / sizeof kPhotoFixSettings[0] == 17, "one row per setting");

}  // namespace zul::meta

#endif  // ZUL_METADATA_PHOTO_FIX_INTERNAL_H
