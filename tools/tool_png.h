// A plain PNG writer (stored deflate blocks, no compression) for previews
// of decoded images, and the conversion of the container layouts to RGB.
#ifndef ZUL_TOOLS_TOOL_PNG_H
#define ZUL_TOOLS_TOOL_PNG_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zultool {

// Writes 8-bit RGB rows (3 bytes per pixel, width * 3 bytes per row) as a
// PNG file. False when the file cannot be written.
bool WriteRgbPng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb);

// Converts an image in one of the seven YUV container layouts (BitmapFormat
// 0 to 6, laid out contiguously as the containers lay them out) to RGB.
// The samples are full-range JFIF YCbCr (T.871): R = Y + 1.402 (Cr - 128),
// G = Y - 0.344136 (Cb - 128) - 0.714136 (Cr - 128), B = Y + 1.772 (Cb - 128).
// False for another format or a buffer smaller than the layout.
bool ContainerToRgb(int format, int width, int height, const uint8_t* data, size_t size,
                    std::vector<uint8_t>* rgb);

}  // namespace zultool

#endif  // ZUL_TOOLS_TOOL_PNG_H
