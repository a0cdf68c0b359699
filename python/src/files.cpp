// Mosaic files in and pictures out through the file I/O library,
// so that a picture written here has the bytes rawdev develop writes.

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "binding.hpp"
#include "fileio/frame.hpp"
#include "fileio/image.hpp"
#include "fileio/input.hpp"
#include "fileio/output_file.hpp"
#include "tools/camera_file.hpp"

namespace rawdev::python {

namespace {

// Needs the GIL. The functions below call it from catch handlers, where the guard that released
// the GIL has already been destroyed.
[[noreturn]] void raise_os_error(const char* message) {
  set_error(PyExc_OSError, message);
  throw py::error_already_set();
}

tool::OutputDepth depth_of(py::handle depth_obj) {
  switch (int32_of(depth_obj, "depth")) {
    case 16:
      return tool::OutputDepth::replicated16;
    case 12:
      return tool::OutputDepth::keep12;
    case 8:
      return tool::OutputDepth::preview8;
    default:
      throw py::value_error("depth must be 16, 12 or 8, got " +
                            text_of(depth_obj));
  }
}

// Copies the samples into a new array that Python owns, so the C++ buffer may go away afterwards.
// samples must hold rows * columns values; rows is widened first so that the byte count is
// computed in size_t.
py::array_t<uint16_t> mosaic_array(int rows, int columns,
                                   const uint16_t* samples) {
  py::array_t<uint16_t> a({rows, columns});
  std::memcpy(a.mutable_data(), samples,
              static_cast<size_t>(rows) * columns * sizeof(uint16_t));
  return a;
}

py::array_t<uint16_t> read_mosaic(py::handle path_obj, py::handle size_obj) {
  // The path and the size are converted before the GIL is released, since both conversions call
  // into Python.
  const std::filesystem::path path = path_of(path_obj);
  std::optional<std::pair<int, int>> size;
  if (!size_obj.is_none()) {
    // The conversion to a tuple also takes a list or another iterable. The order is width first,
    // the reverse of the returned array's shape: size=(640, 480) gives an array of shape (480,
    // 640).
    const auto pair = py::cast<py::tuple>(size_obj);
    if (pair.size() != 2) throw py::value_error("size must be (width, height)");
    const int width = int32_of(pair[0], "width");
    const int height = int32_of(pair[1], "height");
    if (width <= 0 || height <= 0)
      throw py::value_error(
          "size must be (width, height) of positive "
          "integers, got " +
          text_of(size_obj));
    size.emplace(width, height);
  }
  // Declared outside the try block so that the decoded samples outlive it; the numpy array is made
  // only after the GIL is held again.
  tool::Image mosaic;
  try {
    // The guard stands inside the try block on purpose: an exception destroys it on the way out,
    // so the GIL is held again when a handler below sets a Python error.
    py::gil_scoped_release release;
    const std::vector<uint8_t> bytes = tool::read_file(path);
    // A DNG is itself a TIFF container, so content that looks like TIFF is tested again, and the
    // caller is pointed to the right function. A given size skips this test.
    if (!size && tool::sniff_format(bytes) == tool::ImageFormat::tiff &&
        tool::is_camera_file(bytes))
      throw tool::ToolError(path.string() +
                            ": a camera file, not a mosaic picture (read it "
                            "with read_camera_file)");
    mosaic = tool::decode_mosaic(
        path.string(), bytes, size,
        "give size=(width, height) for headerless 16-bit samples; read "
        "camera files with read_camera_file");
  } catch (const tool::FileError& e) {
    // A failure of the file itself becomes OSError; a refusal of its contents becomes ValueError.
    raise_os_error(e.what());
  } catch (const tool::ToolError& e) {
    throw py::value_error(e.what());
  }
  return mosaic_array(mosaic.height, mosaic.width, mosaic.samples.data());
}

// (mosaic, record, scalars) of a camera file read as the tool reads it.
py::tuple camera_tuple(const tool::CameraFrame& camera) {
  const tool::ScalarSettings& s = camera.scalars;
  // The keys are the names of develop's keyword arguments, so the dict can be passed on as
  // **scalars. Renaming one here would break such calls.
  py::dict scalars;
  scalars["red_gain"] = s.red_gain;
  scalars["blue_gain"] = s.blue_gain;
  scalars["sharpness_mode"] = s.sharpness_mode;
  scalars["tone_mode"] = s.tone_mode;
  scalars["exposure_gain"] = s.exposure_gain;
  scalars["saturation"] = s.saturation;
  // Mosaic and record are both copied into Python objects, so nothing in the result refers to
  // camera. The samples are viewed as uint16 without any conversion. width and flip are left out
  // here; read_input adds them.
  return py::make_tuple(
      mosaic_array(camera.rows, camera.columns,
                   reinterpret_cast<const uint16_t*>(camera.mosaic.data())),
      py::bytes(reinterpret_cast<const char*>(camera.record.data()),
                camera.record.size()),
      scalars);
}

py::tuple read_camera_file(py::handle path_obj,
                           const tool::CameraOptions& options) {
  const std::filesystem::path path = path_of(path_obj);
  const std::vector<uint8_t> bytes = camera_file_bytes(path);
  tool::CameraFrame camera;
  // Carries the decoder's message out of the block that runs without the GIL, because raising a
  // Python exception needs it back. It stays empty when the file was accepted.
  std::optional<std::string> refused;
  {
    py::gil_scoped_release release;
    try {
      camera = tool::load_camera_file(path.string(), bytes, options, "");
    } catch (const tool::ToolError& e) {
      refused = e.what();
    }
  }
  // Must come before camera is used: after a refusal it is still the empty default frame.
  if (refused) raise_camera_file_error(*refused);
  return camera_tuple(camera);
}

// An input of a batch as rawdev batch reads it: a camera file gives
// (mosaic, record, scalars, width, flip), a mosaic file (mosaic, None,
// None, 0, 0).
py::tuple read_input(py::handle path_obj, const tool::CameraOptions& options) {
  const std::filesystem::path path = path_of(path_obj);
  // Also tells the two kinds of file apart at the end: it holds a value exactly when a camera file
  // was loaded.
  std::optional<tool::CameraFrame> camera;
  tool::Image mosaic;
  std::optional<std::string> refused;
  try {
    py::gil_scoped_release release;
    const std::vector<uint8_t> bytes = tool::read_file(path);
    if (tool::is_camera_file(bytes)) {
      // The inner try keeps a refused camera file apart from a refused mosaic. Its message goes to
      // raise_camera_file_error, while a ToolError from decode_mosaic reaches the outer handler
      // and becomes a plain ValueError.
      try {
        camera = tool::load_camera_file(path.string(), bytes, options, "");
      } catch (const tool::ToolError& e) {
        refused = e.what();
      }
    } else {
      // A batch has no way to give a size here, so none is passed.
      mosaic = tool::decode_mosaic(path.string(), bytes, std::nullopt);
    }
  } catch (const tool::FileError& e) {
    raise_os_error(e.what());
  } catch (const tool::ToolError& e) {
    throw py::value_error(e.what());
  }
  // Tested before camera, because a refused file leaves camera empty and would otherwise be
  // returned as a mosaic file with an empty mosaic.
  if (refused) raise_camera_file_error(*refused);
  if (camera) {
    const py::tuple t = camera_tuple(*camera);
    return py::make_tuple(t[0], t[1], t[2], camera->width, camera->flip);
  }
  // Five items as for a camera file, so the caller can unpack both kinds alike and tell them apart
  // by the None record.
  return py::make_tuple(
      mosaic_array(mosaic.height, mosaic.width, mosaic.samples.data()),
      py::none(), py::none(), 0, 0);
}

// The developed picture turned as a camera file's flip says.
py::array_t<uint16_t> orient_picture(py::handle rgb_obj, py::handle flip_obj) {
  const int flip = int32_of(flip_obj, "flip");
  if (flip < 0 || flip > 7)
    throw py::value_error("flip must be 0..7, got " + text_of(flip_obj));
  // Brings the picture into one packed block of uint16 in row order, copying if it has to. When
  // that fails, ensure gives a null array, which the test below must see before it asks for
  // dimensions.
  const py::array_t<uint16_t, py::array::c_style | py::array::forcecast> rgb =
      py::array_t<uint16_t, py::array::c_style | py::array::forcecast>::ensure(
          rgb_obj);
  if (!rgb || rgb.ndim() != 3 || rgb.shape(2) != 3)
    throw py::value_error("rgb must be a uint16 array (rows, columns, 3)");
  int rows = static_cast<int>(rgb.shape(0));
  int columns = static_cast<int>(rgb.shape(1));
  // A copy of its own: the turn works on this buffer in place without the GIL, and the caller's
  // picture stays as it was.
  std::vector<uint16_t> samples(rgb.data(), rgb.data() + rgb.size());
  {
    py::gil_scoped_release release;
    tool::orient_picture(samples, rows, columns, flip);
  }
  // The shape is taken from rows and columns as they stand after the turn: a quarter turn of a
  // picture of 4 rows and 6 columns has 6 rows and 4 columns.
  py::array_t<uint16_t> out({rows, columns, 3});
  std::memcpy(out.mutable_data(), samples.data(),
              samples.size() * sizeof(uint16_t));
  return out;
}

// The compression a name says, in any case, as the tool's --compression
// takes it; None is the picture type's default.
std::optional<tool::Compression> compression_of(py::handle name) {
  if (name.is_none()) return std::nullopt;
  // Built before the tests because both errors use it: TypeError for something that is not a str,
  // ValueError for an unknown name. It shows the name as given, before lower-casing.
  const std::string refused =
      "compression must be None, 'none', 'fast' or 'small', got " +
      py::repr(name).cast<std::string>();
  if (!py::isinstance<py::str>(name)) throw py::type_error(refused);
  std::string text = name.cast<std::string>();
  // tolower is undefined for negative values other than EOF, so the characters pass through
  // unsigned char; a name with non-ASCII letters is then simply not found.
  std::ranges::transform(text, text.begin(),
                         [](unsigned char c) { return std::tolower(c); });
  if (text == "none") return tool::Compression::none;
  if (text == "fast") return tool::Compression::fast;
  if (text == "small") return tool::Compression::small;
  throw py::value_error(refused);
}

// Python objects are read and checked first, with the GIL held. Conversion, encoding and writing
// follow on C++ copies with the GIL released.
void write_picture(py::handle path_obj, py::handle rgb_obj,
                   py::handle depth_obj, py::handle compression_obj) {
  const std::filesystem::path path = path_of(path_obj);
  const tool::OutputDepth depth = depth_of(depth_obj);
  const std::optional<tool::Compression> compression =
      compression_of(compression_obj);
  if (!py::isinstance<py::array>(rgb_obj))
    throw py::type_error("rgb must be a numpy array");
  // Tested on the array as given, before samples_of, which fixes byte order and layout but never
  // the type. Float or 8-bit pictures are refused rather than converted.
  const py::dtype dtype = py::reinterpret_borrow<py::array>(rgb_obj).dtype();
  if (dtype.kind() != 'u' || dtype.itemsize() != 2)
    throw py::value_error("rgb must hold uint16 samples, got " +
                          text_of(dtype));
  const py::array rgb = samples_of(py::reinterpret_borrow<py::array>(rgb_obj));
  // The number of dimensions is tested first, since asking for a dimension that does not exist
  // raises an error of its own. The upper bound also makes the casts to int below exact.
  if (rgb.ndim() != 3 || rgb.shape(2) != 3 || rgb.shape(0) < 1 ||
      rgb.shape(1) < 1 || rgb.shape(0) > max_dimension ||
      rgb.shape(1) > max_dimension)
    throw py::value_error(
        "rgb must have shape (rows, columns, 3) of 1..32767 "
        "rows and columns");
  const int rows = static_cast<int>(rgb.shape(0));
  const int columns = static_cast<int>(rgb.shape(1));
  const auto* values = static_cast<const uint16_t*>(rgb.data());
  const auto* beyond = std::find_if(values, values + rgb.size(),
                                    [](uint16_t v) { return v > 4095; });
  if (beyond != values + rgb.size()) {
    // Turns the flat index back into row, column and channel. With 4 columns, index 17 is pixel 17
    // / 3 = 5, which is row 5 / 4 = 1 and column 5 % 4 = 1, and channel 17 % 3 = 2, reported as
    // rgb[1, 1, 2].
    const auto at = static_cast<size_t>(beyond - values);
    throw py::value_error("rgb[" + std::to_string(at / 3 / columns) + ", " +
                          std::to_string(at / 3 % columns) + ", " +
                          std::to_string(at % 3) + "] is " +
                          std::to_string(*beyond) +
                          "; a developed picture's samples are 0..4095 "
                          "(write a 16-bit picture, as postprocess("
                          "output_bps=16) returns, as rgb >> 4)");
  }
  // No value changes in the step to int16, since the search above has ruled out samples beyond
  // 4095.
  const auto* data = reinterpret_cast<const int16_t*>(rgb.data());
  // Copied while the GIL is still held, so the encoding below does not read the caller's array,
  // which other Python threads may change once the GIL is released.
  std::vector<int16_t> samples(data, data + rgb.size());
  try {
    py::gil_scoped_release release;
    tool::check_file_target(path);
    const tool::OutputType type = tool::output_type_of(path);
    // Refuses only a compression the caller asked for: None and 'none' both pass for a PPM. This
    // is settled before the AtomicFile is made, so a refused call starts no output.
    if (type == tool::OutputType::ppm && compression &&
        *compression != tool::Compression::none)
      throw tool::ToolError(path.string() + ": a PPM file is never compressed");
    tool::AtomicFile file(path);
    const tool::PictureLayout layout = tool::layout_of(columns, rows, depth);
    tool::Image picture;
    picture.width = layout.width;
    picture.height = layout.height;
    picture.channels = layout.channels;
    picture.max_value = layout.max_value;
    picture.significant_bits = layout.significant_bits;
    // convert_samples writes through a bare pointer, so the buffer must have its full size first:
    // one output sample for each input sample, at any depth.
    picture.samples.resize(samples.size());
    tool::convert_samples(samples, depth, picture.samples.data());
    samples = {};
    file.write(
        tool::encode(picture, tool::format_of(type),
                     compression.value_or(tool::default_compression(type))));
    // Until this call the picture is not in place under its name. An exception from the
    // conversion, the encoding or the write skips it.
    file.commit();
  } catch (const tool::FileError& e) {
    raise_os_error(e.what());
  } catch (const tool::ToolError& e) {
    throw py::value_error(e.what());
  } catch (const tool::ImageError& e) {
    // The path is added here so that the message names the file, as the ToolError message above
    // does for itself.
    throw py::value_error(path.string() + ": " + e.what());
  }
}

// The format of a mosaic file, from its name's extension in any case: one
// that read_mosaic and rawdev develop read back as a mosaic picture.
tool::ImageFormat mosaic_format_of(const std::filesystem::path& path) {
  // The original spelling is kept for the error message, while the comparison uses the lower-case
  // copy: "a.PNG" is written as PNG, and "a.JPG" is refused as '.JPG'.
  const std::string given = path.extension().string();
  std::string ext = given;
  std::ranges::transform(ext, ext.begin(),
                         [](unsigned char c) { return std::tolower(c); });
  if (ext == ".pgm") return tool::ImageFormat::pnm;
  if (ext == ".png") return tool::ImageFormat::png;
  if (ext == ".tif" || ext == ".tiff") return tool::ImageFormat::tiff;
  // A name that is nothing but ".pgm" also ends up here, because std::filesystem treats a leading
  // dot as part of the stem and finds no extension.
  if (given.empty())
    throw py::value_error(path.string() +
                          ": no mosaic type; end the name in .pgm, .png, "
                          ".tif or .tiff");
  throw py::value_error(path.string() + ": unknown mosaic type '" + given +
                        "' (use .pgm, .png, .tif or .tiff)");
}

// Follows the same course as write_picture: check the array under the GIL, copy it, then encode
// and write without the GIL.
void write_mosaic(py::handle path_obj, py::handle mosaic_obj) {
  const std::filesystem::path path = path_of(path_obj);
  if (!py::isinstance<py::array>(mosaic_obj))
    throw py::type_error("mosaic must be a numpy array, not " +
                         type_name_of(mosaic_obj));
  const py::dtype dtype = py::reinterpret_borrow<py::array>(mosaic_obj).dtype();
  if (dtype.kind() != 'u' || dtype.itemsize() != 2)
    throw py::value_error("mosaic must hold uint16 samples, got " +
                          text_of(dtype));
  // The type has been settled above; this step only makes the samples native, aligned and packed,
  // so the flat span below covers exactly rows * columns values.
  const py::array mosaic =
      samples_of(py::reinterpret_borrow<py::array>(mosaic_obj));
  if (mosaic.ndim() != 2 || mosaic.shape(0) < 1 || mosaic.shape(1) < 1 ||
      mosaic.shape(0) > max_dimension || mosaic.shape(1) > max_dimension)
    throw py::value_error(
        "mosaic must have shape (rows, columns) of 1..32767 rows and "
        "columns");
  const auto columns = static_cast<size_t>(mosaic.shape(1));
  const auto* values = static_cast<const uint16_t*>(mosaic.data());
  const std::span<const uint16_t> samples(values,
                                          static_cast<size_t>(mosaic.size()));
  const auto beyond =
      std::ranges::find_if(samples, [](uint16_t v) { return v > 4095; });
  if (beyond != samples.end()) {
    // The flat index gives row and column by division: with 6 columns, index 15 is row 15 / 6 = 2
    // and column 15 % 6 = 3, reported as mosaic[2, 3].
    const auto at = static_cast<size_t>(beyond - samples.begin());
    throw py::value_error("mosaic[" + std::to_string(at / columns) + ", " +
                          std::to_string(at % columns) + "] is " +
                          std::to_string(*beyond) +
                          "; a mosaic's samples are 0..4095");
  }
  // Comes after the array checks, so a malformed array is reported before a bad extension. It
  // throws Python exceptions and therefore has to run before the GIL is released.
  const tool::ImageFormat format = mosaic_format_of(path);
  tool::Image image;
  image.width = static_cast<int>(columns);
  image.height = static_cast<int>(mosaic.shape(0));
  image.channels = 1;
  // Declares 4095 as white whatever the brightest sample is, so a dark mosaic keeps its scale.
  image.max_value = 4095;
  // The image gets its own samples, so the encoder does not depend on the caller's array once the
  // GIL is released.
  image.samples.assign(samples.begin(), samples.end());
  try {
    py::gil_scoped_release release;
    tool::AtomicFile file(path);
    // mosaic_format_of returns one of three formats, so the last branch stands for TIFF. A format
    // added there needs a branch here too, or it would be written as TIFF.
    file.write(format == tool::ImageFormat::pnm   ? tool::encode_pgm(image)
               : format == tool::ImageFormat::png ? tool::encode_png(image)
                                                  : tool::encode_tiff(image));
    // Only now does the file take its name; an error in the encoding or writing leaves this step
    // out.
    file.commit();
  } catch (const tool::FileError& e) {
    raise_os_error(e.what());
  } catch (const tool::ImageError& e) {
    throw py::value_error(path.string() + ": " + e.what());
  }
}

}  // namespace

void add_files(py::module_& m) {
  // The arguments are bound as plain handles, so read_mosaic converts them itself and its own
  // messages reach the caller.
  m.def("read_mosaic", &read_mosaic, py::arg("path"), py::kw_only(),
        py::arg("size") = py::none(),
        R"doc(read_mosaic(path, *, size=None) -> numpy.ndarray

Read a raw mosaic file as rawdev develop reads it: a 16-bit grey PGM
(P5), PNG or TIFF, recognised by its content, or headerless little-endian
16-bit samples when size=(width, height) is given.

Returns a uint16 array of shape (height, width): the samples as stored,
those above 4095 clamped to 4095 (white), as rawdev develop takes them.
Camera files (DNG and the makers' raw formats) are refused: read them with
read_camera_file, which crops and scales them as rawdev develop does.
Raises OSError when the file cannot be read and ValueError when it holds no
16-bit grey mosaic (the message names the file and the reason, as the tool
prints it).)doc");

  m.def(
      "read_camera_file",
      [](py::handle path, py::handle white_balance, py::handle pattern,
         py::handle exposure, py::handle auto_bright) {
        // rotate is fixed to true because this function does not offer it: the tuple returned
        // holds no flip, and the mosaic stays in the sensor's orientation.
        return read_camera_file(
            path, camera_options_of(white_balance, py::bool_(true), pattern,
                                    exposure, auto_bright));
      },
      py::arg("path"), py::kw_only(), RAWDEV_CAMERA_ARGS,
      R"doc(read_camera_file(path, *, white_balance='as-shot', pattern=None, exposure=0.0, auto_bright=True) -> tuple

Read a camera raw file (DNG, or any Bayer format LibRaw reads) as rawdev
develop reads it, and return what it develops as a sensor-2 frame:

mosaic: uint16 array (rows, columns) of 12-bit samples: the visible area
    scaled to 12 bits, its clipped cells whitened, with the margin the
    development consumes around it (two rows above, three below, eight
    columns on either side, and one more column on the right when the
    width is odd), as rawdev inspect --write-mosaic writes it;
record: bytes, the sensor-2 parameter record derived from the file (black
    levels, white level, green gains, colour matrix, tone curves);
scalars: dict of red_gain, blue_gain, sharpness_mode, tone_mode,
    exposure_gain and saturation (the chosen white balance and
    brightness).

The keywords are the tool's camera-file options: white_balance
(--white-balance: 'as-shot', which falls back to 'auto' when the file has
none, 'auto', 'daylight', or 'R,G,B' / three multipliers; names in any
case), pattern (--pattern: None keeps the file's colour-filter tag, else
'RGGB', 'BGGR', 'GRBG' or 'GBRG', in any case), exposure (--exposure, in
EV) and auto_bright (False is --no-auto-bright).

develop(mosaic, record, sensor=2, **scalars) gives the picture rawdev
develop FILE --no-rotate writes, in the sensor's orientation, with one more
column on the right when the visible area's width is odd (rawdev inspect
FILE shows how it was derived; imread(path).postprocess() gives the tool's
picture itself).
The file is decoded in a child process. Raises OSError when the file cannot
be read and CameraFileError (a ValueError) when it is not a camera file that
can be developed, is cut short, or the decoder crashed on it (the message
names the file and the reason, as the tool prints it).)doc");

  // Differs from read_camera_file in taking mosaic files as well, and in offering rotate, since
  // its result carries the flip that the caller applies to the developed picture.
  m.def(
      "_read_input",
      [](py::handle path, py::handle white_balance, py::handle rotate,
         py::handle pattern, py::handle exposure, py::handle auto_bright) {
        return read_input(
            path, camera_options_of(white_balance, rotate, pattern, exposure,
                                    auto_bright));
      },
      py::arg("path"), py::kw_only(), py::arg("white_balance") = "as-shot",
      py::arg("rotate") = true, py::arg("pattern") = py::none(),
      py::arg("exposure") = 0.0, py::arg("auto_bright") = true,
      "_read_input(path, *, white_balance='as-shot', rotate=True, "
      "pattern=None, exposure=0.0, auto_bright=True) -> tuple\n\nAn input of "
      "rawdev batch: (mosaic, record, scalars, width, flip) of a camera "
      "file, whose picture keeps width pixels of each developed row and is "
      "turned by flip; (mosaic, None, None, 0, 0) of a mosaic file.");

  m.def(
      "_check_camera_options",
      [](py::handle white_balance, py::handle rotate, py::handle pattern,
         py::handle exposure, py::handle auto_bright) {
        // The converted options are dropped; the call is made for the exceptions it raises. No
        // file is touched, so options can be checked before any input is read.
        camera_options_of(white_balance, rotate, pattern, exposure,
                          auto_bright);
      },
      py::kw_only(), py::arg("white_balance"), py::arg("rotate"),
      py::arg("pattern"), py::arg("exposure"), py::arg("auto_bright"),
      "_check_camera_options(*, white_balance, rotate, pattern, exposure, "
      "auto_bright) -> None\n\nRaises ValueError or TypeError for camera-file "
      "options the tool would refuse.");

  // Meant to follow develop: the flip comes from _read_input and is applied to the finished
  // picture, not to the mosaic.
  m.def("_orient_picture", &orient_picture, py::arg("rgb"), py::arg("flip"),
        "_orient_picture(rgb, flip) -> numpy.ndarray\n\nThe developed "
        "picture turned as a camera file's flip says.");

  m.def("write_mosaic", &write_mosaic, py::arg("path"), py::arg("mosaic"),
        R"doc(write_mosaic(path, mosaic) -> None

Write a raw mosaic as rawdev inspect --write-mosaic writes one, choosing the
format by the extension, in any case: .pgm (P5), .png or .tif / .tiff,
16-bit grey with 4095 as white. read_mosaic reads it back as it was, and
rawdev develop FILE --sensor N and rawdev.distributed.develop_files develop
it.

mosaic: uint16 array (rows, columns) of 12-bit samples (0..4095), as
    read_mosaic, read_camera_file and demo_mosaic return.

The file appears whole or not at all (written beside the target and renamed).
Raises ValueError for an unknown extension, a malformed array or a sample
above 4095 (the message names the first, as mosaic[row, column]), and
OSError when the file cannot be written.)doc");

  // depth and compression are keyword-only, and their defaults are resolved in C++: 16 goes
  // through depth_of, and None becomes the default of the file type once the extension is known.
  m.def("write_picture", &write_picture, py::arg("path"), py::arg("rgb"),
        py::kw_only(), py::arg("depth") = 16,
        py::arg("compression") = py::none(),
        R"doc(write_picture(path, rgb, *, depth=16, compression=None) -> None

Write a developed picture as rawdev develop writes it, choosing the
format by the extension: .png, .tif or .tiff (RGB) or .ppm (P6).

rgb: uint16 array (rows, columns, 3) of 12-bit samples (0..4095), as
    develop returns. The 16-bit picture of RawImage.postprocess(
    output_bps=16) is written as rgb >> 4: its samples are the 12-bit ones
    scaled by bit replication, so the file is the one rawdev develop writes.
depth: 16 scales the samples to 16 bits by bit replication (v << 4 | v >> 8;
    a PNG carries an sBIT chunk of 12), as rawdev develop does by default;
    12 writes them unchanged in 16-bit samples (--keep-12bit); 8 writes an
    8-bit preview (--8bit).
compression: 'none', 'fast' or 'small', in any case, as rawdev develop's
    --compression; None is the type's default, 'fast' for PNG (Huffman
    coding of the left differences; 'none' stores, 'small' deflates them at
    level 6) and 'none' for TIFF ('fast' and 'small' deflate at levels 1 and
    6 with the horizontal predictor). A PPM file is never compressed.

The file appears whole or not at all (written beside the target and renamed).
Raises ValueError for an unknown extension or compression, a compressed PPM,
a malformed array or a sample above 4095 (the message names the first, as
rgb[row, column, channel]), TypeError for a compression that is not a name,
and OSError when the file cannot be written.)doc");
}

}  // namespace rawdev::python
