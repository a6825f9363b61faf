// Reads a screenshot the player wrote: its pixels as 0xRRGGBB, row by row.
#pragma once
#include <png.h>

#include <cstdint>
#include <filesystem>
#include <vector>

namespace k4test {

inline bool ReadPng(const std::filesystem::path& p, std::vector<uint32_t>* px, int* w, int* h) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, p.c_str())) return false;
  img.format = PNG_FORMAT_BGRA;
  px->assign(PNG_IMAGE_SIZE(img) / 4, 0);
  if (!png_image_finish_read(&img, nullptr, px->data(), 0, nullptr)) return false;
  *w = static_cast<int>(img.width);
  *h = static_cast<int>(img.height);
  for (auto& v : *px) v &= 0xFFFFFF;
  return true;
}

}  // namespace k4test
