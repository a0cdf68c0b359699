#include "tools/camera_file.hpp"

#include <libraw/libraw.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>

#include "tools/camera_process.hpp"

namespace rawdev::tool {
namespace {

// ---- TIFF directories ----

// The little- or big-endian integer of n bytes at offset, or nullopt beyond
// the end.
std::optional<uint32_t> tiff_uint(std::span<const uint8_t> bytes, size_t offset,
                                  int n, bool big) {
  if (offset > bytes.size() || bytes.size() - offset < size_t(n))
    return std::nullopt;
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) {
    const uint32_t b = bytes[offset + i];
    v |= big ? b << (8 * (n - 1 - i)) : b << (8 * i);
  }
  return v;
}

// What the first directory of a TIFF says about the file's kind.
struct TiffKind {
  bool tiff = false;
  bool dng = false;
  bool grey16 = false;
};

TiffKind tiff_kind(std::span<const uint8_t> bytes) {
  TiffKind kind;
  if (bytes.size() < 8) return kind;
  const bool big = bytes[0] == 'M';
  if (!((bytes[0] == 'I' && bytes[1] == 'I') ||
        (bytes[0] == 'M' && bytes[1] == 'M')) ||
      tiff_uint(bytes, 2, 2, big) != 42u)
    return kind;
  kind.tiff = true;
  const uint32_t ifd = *tiff_uint(bytes, 4, 4, big);
  const auto count = tiff_uint(bytes, ifd, 2, big);
  if (!count) return kind;
  uint32_t samples = 1, bits = 1;
  for (uint32_t i = 0; i < *count; ++i) {
    const size_t entry = size_t(ifd) + 2 + 12 * size_t(i);
    const auto tag = tiff_uint(bytes, entry, 2, big);
    const auto type = tiff_uint(bytes, entry + 2, 2, big);
    if (!tag || !type) break;
    // SHORT values sit in the first two bytes of the value field.
    const auto value = tiff_uint(bytes, entry + 8, *type == 3 ? 2 : 4, big);
    if (*tag == 50706) kind.dng = true;
    if (*tag == 277 && value) samples = *value;
    if (*tag == 258 && value) bits = *value;
  }
  kind.grey16 = samples == 1 && bits == 16;
  return kind;
}

// The values of a directory entry of type SHORT, LONG or IFD (at most
// 65536 of them), or nullopt when the file ends before them.
std::optional<std::vector<uint32_t>> tiff_values(std::span<const uint8_t> bytes,
                                                 size_t entry, bool big) {
  const auto type = tiff_uint(bytes, entry + 2, 2, big);
  const auto count = tiff_uint(bytes, entry + 4, 4, big);
  if (!type || !count) return std::nullopt;
  const int unit = *type == 3 ? 2 : 4;
  if ((*type != 3 && *type != 4 && *type != 13) || *count > 65536)
    return std::vector<uint32_t>{};
  size_t at = entry + 8;
  if (size_t(*count) * unit > 4) {
    const auto offset = tiff_uint(bytes, at, 4, big);
    if (!offset) return std::nullopt;
    at = *offset;
  }
  std::vector<uint32_t> values;
  for (uint32_t i = 0; i < *count; ++i) {
    const auto v = tiff_uint(bytes, at + size_t(i) * unit, unit, big);
    if (!v) return std::nullopt;
    values.push_back(*v);
  }
  return values;
}

// Whether a TIFF ends inside its header, its first directory, the
// directories that one names as its SubIFDs (where a DNG keeps its raw
// data), or the strips or tiles of any of them.
bool tiff_cut_short(std::span<const uint8_t> bytes) {
  static constexpr uint8_t kLittle[4] = {'I', 'I', 42, 0},
                           kBig[4] = {'M', 'M', 0, 42};
  if (bytes.size() >= 4 && bytes.size() < 8 &&
      (std::equal(kLittle, kLittle + 4, bytes.begin()) ||
       std::equal(kBig, kBig + 4, bytes.begin())))
    return true;
  if (!tiff_kind(bytes).tiff) return false;
  const bool big = bytes[0] == 'M';
  std::vector<uint32_t> directories{*tiff_uint(bytes, 4, 4, big)};
  for (size_t k = 0; k < directories.size() && k < 64; ++k) {
    const size_t ifd = directories[k];
    const auto count = tiff_uint(bytes, ifd, 2, big);
    if (!count || bytes.size() - ifd - 2 < 12 * size_t(*count)) return true;
    std::vector<uint32_t> offsets, sizes;
    for (uint32_t i = 0; i < *count; ++i) {
      const size_t entry = ifd + 2 + 12 * size_t(i);
      const uint32_t tag = *tiff_uint(bytes, entry, 2, big);
      if (tag != 273 && tag != 279 && tag != 324 && tag != 325 &&
          !(tag == 330 && k == 0))
        continue;
      auto values = tiff_values(bytes, entry, big);
      if (!values) return true;
      auto& into = tag == 330                 ? directories
                   : tag == 273 || tag == 324 ? offsets
                                              : sizes;
      into.insert(into.end(), values->begin(), values->end());
    }
    for (size_t i = 0; i < std::min(offsets.size(), sizes.size()); ++i)
      if (offsets[i] > bytes.size() || bytes.size() - offsets[i] < sizes[i])
        return true;
  }
  return false;
}

bool has_picture_signature(std::span<const uint8_t> bytes) {
  static constexpr uint8_t kPng[4] = {0x89, 'P', 'N', 'G'};
  if (bytes.size() >= 4 && std::equal(kPng, kPng + 4, bytes.begin()))
    return true;
  return bytes.size() >= 2 && bytes[0] == 'P' &&
         (bytes[1] == '5' || bytes[1] == '6');
}

// ---- LibRaw ----

// LibRaw reports data and memory errors on standard error unless given
// handlers; its return codes say the same, except that a read past the end
// of the data (reported at position -1) may leave the samples short without
// failing.
void note_data_error(void* ended, const char*, const int position) {
  if (position < 0) *static_cast<bool*>(ended) = true;
}
void ignore_memory_error(void*, const char*, const char*) {}

// LibRaw's working state is large: it lives on the heap.
struct Reader {
  std::unique_ptr<LibRaw> raw = std::make_unique<LibRaw>();
  bool ended_early = false;
  Reader() {
    raw->set_dataerror_handler(note_data_error, &ended_early);
    raw->set_memerror_handler(ignore_memory_error, nullptr);
  }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;
  ~Reader() { raw->recycle(); }
};

// LibRaw reads from a buffer it does not write, through a non-const pointer.
int open_bytes(LibRaw& raw, std::span<const uint8_t> bytes) {
  return raw.open_buffer(const_cast<uint8_t*>(bytes.data()), bytes.size());
}

const char* const kTruncated = "the file is truncated: it ends before its data";

[[noreturn]] void libraw_fail(const Reader& reader, int code, bool opening) {
  const std::string reason = std::string("LibRaw: ") + libraw_strerror(code);
  // LibRaw unpacking past the end of a file cut short is an input/output
  // error.
  if (reader.ended_early || (!opening && code == LIBRAW_IO_ERROR))
    throw CameraError(std::string(kTruncated) + " (" + reason + ")");
  throw CameraError(reason, opening);
}

// Why LibRaw's view of the sensor is not a 2 x 2 pattern of red, green and
// blue, or empty.
std::string pattern_refusal(LibRaw& raw) {
  const libraw_iparams_t& id = raw.imgdata.idata;
  const std::string not_bayer = "; only 2 x 2 Bayer mosaics are developed";
  if (id.filters == 0)
    return (id.colors == 1 ? std::string("monochrome sensor")
                           : std::string("no colour filter mosaic (the file "
                                         "holds full-colour pixels)")) +
           not_bayer;
  if (id.filters == 9) return "6 x 6 colour filter pattern" + not_bayer;
  if (id.filters < 1000 || raw.is_fuji_rotated())
    return "colour filter pattern larger than 2 x 2" + not_bayer;
  const std::string colours(id.cdesc, strnlen(id.cdesc, sizeof id.cdesc));
  if (id.colors != 3 || colours.substr(0, 3) != "RGB" ||
      (colours.size() > 3 && colours[3] != 'G'))
    return "sensor of colours " + colours + ", not red, green and blue" +
           not_bayer;
  for (int r = 0; r < 6; ++r)
    for (int c = 0; c < 2; ++c)
      if (raw.COLOR(r, c) != raw.COLOR(r + 2, c))
        return "colour filter pattern larger than 2 x 2" + not_bayer;
  return {};
}

CameraMetadata metadata_of(LibRaw& raw) {
  const libraw_data_t& d = raw.imgdata;
  CameraMetadata m;
  m.make.assign(d.idata.make, strnlen(d.idata.make, sizeof d.idata.make));
  m.model.assign(d.idata.model, strnlen(d.idata.model, sizeof d.idata.model));
  m.raw_width = d.sizes.raw_width;
  m.raw_height = d.sizes.raw_height;
  m.raw_pitch = static_cast<int>(d.sizes.raw_pitch / 2);
  m.top_margin = d.sizes.top_margin;
  m.left_margin = d.sizes.left_margin;
  m.width = d.sizes.width;
  m.height = d.sizes.height;
  for (int k = 0; k < 4; ++k) m.cell[k] = raw.COLOR(k / 2, k % 2);
  m.black = d.color.black;
  for (int k = 0; k < 4; ++k) m.channel_black[k] = d.color.cblack[k];
  const uint32_t rows = d.color.cblack[4], columns = d.color.cblack[5];
  if (rows > 0 && columns > 0 &&
      uint64_t{rows} * columns <= LIBRAW_CBLACK_SIZE - 6) {
    m.pattern_rows = static_cast<int>(rows);
    m.pattern_columns = static_cast<int>(columns);
    m.black_pattern.assign(d.color.cblack + 6,
                           d.color.cblack + 6 + rows * columns);
  }
  m.white = d.color.maximum;
  for (int k = 0; k < 4; ++k) {
    m.as_shot[k] = d.color.cam_mul[k];
    m.daylight[k] = d.color.pre_mul[k];
  }
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m.camera_to_srgb[r][c] = d.color.rgb_cam[r][c];
  m.flip = d.sizes.flip;
  m.colours.assign(d.idata.cdesc, strnlen(d.idata.cdesc, sizeof d.idata.cdesc));
  m.raw = d.rawdata.raw_image;
  return m;
}

}  // namespace

bool is_camera_file(std::span<const uint8_t> bytes) {
  if (has_picture_signature(bytes)) return false;
  const TiffKind kind = tiff_kind(bytes);
  if (!kind.tiff) return true;
  if (kind.dng) return true;
  // A directory cut short cannot say what the picture is.
  if (tiff_cut_short(bytes)) return true;
  if (kind.grey16) return false;
  return libraw_opens_in_child(bytes);
}

bool libraw_opens(std::span<const uint8_t> bytes) {
  Reader reader;
  return open_bytes(*reader.raw, bytes) == LIBRAW_SUCCESS;
}

void decode_camera_file(std::span<const uint8_t> bytes,
                        unsigned max_raw_megabytes,
                        const std::function<void(const CameraMetadata&)>& use) {
  if (tiff_cut_short(bytes)) throw CameraError(kTruncated);
  Reader reader;
  LibRaw& raw = *reader.raw;
  raw.imgdata.params.max_raw_memory_mb = max_raw_megabytes;
  if (const int code = open_bytes(raw, bytes)) libraw_fail(reader, code, true);
  if (const std::string reason = pattern_refusal(raw); !reason.empty())
    throw CameraError(reason);
  const libraw_image_sizes_t& sizes = raw.imgdata.sizes;
  check_visible_size(sizes.width, sizes.height);
  if (const int code = raw.unpack()) libraw_fail(reader, code, false);
  if (reader.ended_early) throw CameraError(kTruncated);
  if (!raw.imgdata.rawdata.raw_image)
    throw CameraError(
        "no single-channel mosaic (the file holds several samples per site); "
        "only 2 x 2 Bayer mosaics are developed");
  use(metadata_of(raw));
}

CameraFrame read_camera_file(std::span<const uint8_t> bytes,
                             const CameraOptions& options,
                             unsigned max_raw_megabytes) {
  CameraFrame frame;
  decode_camera_file(bytes, max_raw_megabytes, [&](const CameraMetadata& m) {
    frame = frame_from_metadata(m, options);
  });
  return frame;
}

}  // namespace rawdev::tool
