/*
 * rawdev: develops one frame of raw sensor data into 12-bit RGB.
 *
 * The library exports a single C function, sig_proc_ex. It reads no files,
 * keeps no state between calls, starts no threads and allocates only for the
 * duration of a call. Calls on different threads with different output
 * buffers do not interfere.
 */
#ifndef RAWDEV_RAWDEV_H
#define RAWDEV_RAWDEV_H

#include <stdint.h>

#if defined(_WIN32)
#if defined(RAWDEV_BUILDING_SHARED)
#define RAWDEV_API __declspec(dllexport)
#elif defined(RAWDEV_STATIC)
#define RAWDEV_API
#else
#define RAWDEV_API __declspec(dllimport)
#endif
#elif defined(RAWDEV_BUILDING_SHARED)
#define RAWDEV_API __attribute__((visibility("default")))
#else
#define RAWDEV_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Sensor types accepted by sig_proc_ex's last argument. */
/* 2 x 2 pattern of four complementary colours */
#define RAWDEV_SENSOR_TYPE1 1
/* 2 x 2 red, green, green, blue mosaic */
#define RAWDEV_SENSOR_TYPE2 2

/* Minimum parameter record sizes in bytes. */
#define RAWDEV_TYPE1_PARAMS_SIZE 656
#define RAWDEV_TYPE2_PARAMS_SIZE 1536

/*
 * Progress callback, called on the caller's thread after each band of output
 * rows has been written: done_rows of total_rows are finished. Return nonzero
 * to go on, 0 to stop; a stopped call returns 0 and keeps the rows written.
 * It must return: a C++ exception or a longjmp out of it leaves the call's
 * working memory allocated (the C++ API of rawdev.hpp catches a progress
 * function's exception, stops the call and rethrows it afterwards).
 */
typedef int (*progress_fn)(int done_rows, int total_rows,
                           void* progress_context);

/*
 * Develops one raw frame.
 *
 * raw:          rows x columns signed 16-bit samples (0..4095), row-major.
 * rows,columns: only the low 16 bits count, read as signed.
 * red_gain, blue_gain, sharpness_mode, tone_mode, exposure_gain, saturation:
 *               development settings; their meaning depends on sensor_type.
 * params:       the sensor's parameter record, at least
 *               RAWDEV_TYPE1_PARAMS_SIZE or RAWDEV_TYPE2_PARAMS_SIZE bytes.
 * progress:     optional callback (may be NULL); progress_context is passed
 *               back to it unchanged.
 * out:          receives (rows - 3) rows for type 1, (rows - 5) rows for
 *               type 2, each of (columns - 16) pixels of three samples in the
 *               order red, green, blue, each 0..4095. It must not share
 *               memory with raw or params, which later bands still read.
 * sensor_type:  RAWDEV_SENSOR_TYPE1 or RAWDEV_SENSOR_TYPE2.
 *
 * Returns 1 on success. Returns 0, without reading raw or params, writing out
 * or calling progress, when sensor_type is neither 1 nor 2, when columns (its
 * low 16 bits, signed) is below 17 (so every value from 32768 to 65535 is
 * refused) or, for type 2, odd, or when raw, params or out is NULL. Returns 0
 * as well when memory runs out or the callback asks to stop; bands finished
 * before that stay in out. A frame with no output rows (rows of 3 or less for
 * type 1, 5 or less for type 2) reads the record and takes and releases its
 * working memory as any call does, then returns 1 without reading raw,
 * writing out or calling progress; 0 if that memory cannot be had.
 *
 * Sample offsets into raw and out are computed in 64 bits, so every geometry
 * up to 32767 x 32767 addresses the caller's buffers correctly.
 */
/*
 * Type 2 (sensor_type RAWDEV_SENSOR_TYPE2):
 *
 * The frame is developed in bands of ten output rows, the last band taking
 * the remainder; progress reports 10, 20, ... and finally rows - 5. A frame
 * of 6 to 14 rows is developed as one short band of rows - 5 output rows
 * whose raw window starts at row 0, exactly as the first rows of a taller
 * frame; a frame of 5 rows or fewer returns 1 without writing out or calling
 * progress.
 *
 * columns must be even: an odd width returns 0 before anything is read,
 * written or allocated, so the narrowest type-2 frame is 18 columns wide.
 *
 * Memory: one allocation pool per call, 2 x 18 x columns + 18 x 13 x
 * (columns - 6) samples, independent of rows.
 *
 * Record values that would otherwise address outside a table or make no
 * sense as a shift are limited when the record is read: the white level
 * (offset 28) is clamped into 0..4095, the luma filter shifts (offsets 520,
 * 522) into 0..14 and the colour-difference filter shifts (524, 526) into
 * 0..31. The red-gain ratio of the bright-area chroma knee is 100 when the
 * reference gain (offset 1484) is 0; otherwise 100 x red_gain and its
 * quotient wrap as 32-bit two's-complement values (a quotient that does not
 * fit wraps instead of trapping) before being read as 16 bits.
 */
RAWDEV_API int sig_proc_ex(const int16_t* raw, int rows, int columns,
                           int red_gain, int blue_gain, int sharpness_mode,
                           int tone_mode, int exposure_gain, int saturation,
                           const void* params, progress_fn progress,
                           void* progress_context, int16_t* out,
                           int sensor_type);

#ifdef __cplusplus
}
#endif

#endif /* RAWDEV_RAWDEV_H */
