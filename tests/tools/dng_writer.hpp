// Small camera files for tests and fuzz seeds: uncompressed 16-bit CFA DNGs
// written with libtiff, the directory ahead of the samples as cameras write
// it, so that a file cut short loses samples rather than its directory.
#pragma once

#include <tiffio.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace rawdev::test {

struct DngFile {
  // The whole sensor; samples holds height rows of width samples.
  int width = 48;
  int height = 32;
  std::vector<uint16_t> samples;
  // Colours of the 2 x 2 cell at the active area's origin, row by row:
  // 0 red, 1 green, 2 blue.
  std::array<uint8_t, 4> cfa{0, 1, 1, 2};
  // Black levels of the cell's sites, white level.
  std::array<float, 4> black{256, 256, 256, 256};
  uint32_t white = 16383;
  // The as-shot neutral (camera red, green, blue of a grey); none when
  // as_shot is false.
  bool as_shot = true;
  std::array<float, 3> neutral{0.5f, 1.0f, 0.625f};
  // XYZ to camera, row by row.
  std::array<float, 9> colour_matrix{1.0f, -0.3f,  -0.1f, -0.4f, 1.3f,
                                     0.1f, -0.05f, 0.2f,  0.6f};
  // Top, left, bottom, right; the whole sensor when bottom is 0.
  std::array<uint32_t, 4> active_area{0, 0, 0, 0};
  // A CFA mosaic, or linear pixels of samples_per_pixel samples (3 for
  // demosaiced colour, 1 for a monochrome sensor).
  bool mosaic = true;
  int samples_per_pixel = 1;
  std::string make = "Acme", model = "Test 1";
  // The TIFF orientation: 1 as the sensor sees it, 3 half a turn, 6 a
  // quarter turn clockwise, 8 anticlockwise.
  uint16_t orientation = 1;
};

// Writes the file; returns false if libtiff failed.
inline bool write_dng(const std::string& path, const DngFile& dng) {
  TIFF* t = TIFFOpen(path.c_str(), "w");
  if (!t) return false;
  const bool mosaic = dng.mosaic;
  static const uint8_t version[4] = {1, 4, 0, 0};
  TIFFSetField(t, TIFFTAG_SUBFILETYPE, 0);
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(dng.width));
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(dng.height));
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 16);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, dng.samples_per_pixel);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, mosaic ? PHOTOMETRIC_CFA : 34892);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_ORIENTATION, dng.orientation);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, uint32_t(dng.height));
  TIFFSetField(t, TIFFTAG_MAKE, dng.make.c_str());
  TIFFSetField(t, TIFFTAG_MODEL, dng.model.c_str());
  TIFFSetField(t, TIFFTAG_DNGVERSION, version);
  TIFFSetField(t, TIFFTAG_UNIQUECAMERAMODEL,
               (dng.make + " " + dng.model).c_str());
  if (mosaic) {
    const uint16_t repeat[2] = {2, 2};
    TIFFSetField(t, TIFFTAG_CFAREPEATPATTERNDIM, repeat);
    TIFFSetField(t, TIFFTAG_CFAPATTERN, 4, dng.cfa.data());
    TIFFSetField(t, TIFFTAG_BLACKLEVELREPEATDIM, repeat);
    TIFFSetField(t, TIFFTAG_BLACKLEVEL, 4, dng.black.data());
  } else {
    TIFFSetField(t, TIFFTAG_BLACKLEVEL, 1, dng.black.data());
  }
  TIFFSetField(t, TIFFTAG_WHITELEVEL, 1, &dng.white);
  if (dng.as_shot)
    TIFFSetField(t, TIFFTAG_ASSHOTNEUTRAL, 3, dng.neutral.data());
  TIFFSetField(t, TIFFTAG_COLORMATRIX1, 9, dng.colour_matrix.data());
  TIFFSetField(t, TIFFTAG_CALIBRATIONILLUMINANT1, 21);  // D65
  if (dng.active_area[2] != 0)
    TIFFSetField(t, TIFFTAG_ACTIVEAREA, dng.active_area.data());
  // The directory goes first; the strip's offset and size are filled in
  // after the samples.
  TIFFDeferStrileArrayWriting(t);
  TIFFCheckpointDirectory(t);
  TIFFSetDirectory(t, 0);
  std::vector<uint16_t> data = dng.samples;
  data.resize(size_t(dng.width) * dng.height * dng.samples_per_pixel);
  const bool ok =
      TIFFWriteEncodedStrip(t, 0, data.data(),
                            tmsize_t(data.size() * sizeof(uint16_t))) >= 0 &&
      TIFFForceStrileArrayWriting(t);
  TIFFClose(t);
  return ok;
}

}  // namespace rawdev::test
