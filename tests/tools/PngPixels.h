// Reads a PNG the tool or an example wrote, as 8-bit RGBA rows, for tests
// that compare pictures pixel by pixel.
#pragma once

#include <png.h>

#include <cstring>
#include <string>
#include <vector>

struct PngPixels {
    int width = 0, height = 0;  // 0 x 0 when the file cannot be read
    std::vector<unsigned char> rgba;
};

inline PngPixels ReadPngPixels(const std::string& path)
{
    PngPixels picture;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return picture;
    image.format = PNG_FORMAT_RGBA;
    std::vector<unsigned char> rgba(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr))
        return picture;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.rgba = std::move(rgba);
    return picture;
}
