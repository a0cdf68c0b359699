// Camera files through the LibRaw build for browsers, which decodes in a
// worker of its own: what it reports of the sensor, as the plain values the
// module's cameraFrame maps (camera.js).
import LibRaw from './vendor/libraw-wasm/index.js';
import { CameraError, checkPattern, dngBlackPattern, metadataOf } from './camera.js';
import { tiffCutShort } from './tiff.js';

export async function readCameraFile(bytes) {
  // The LibRaw build runs on shared memory.
  if (!globalThis.crossOriginIsolated)
    throw new CameraError('camera files need the page served cross-origin isolated, as scripts/web.sh serves it');
  if (tiffCutShort(bytes)) throw new CameraError('the file is truncated: it ends before its data');
  const raw = new LibRaw();
  try {
    try {
      await raw.open(bytes.slice(), {});
    } catch (error) {
      throw new CameraError(`LibRaw: ${error.message}`);
    }
    const meta = await raw.metadata(true);
    // This build opens any bytes; a file it cannot read has no sensor, or
    // no visible area (a JPEG picture).
    const sized = (a, b) => meta?.[a] > 0 && meta?.[b] > 0;
    if (!sized('raw_width', 'raw_height') || !sized('width', 'height')) {
      const reason = 'LibRaw: Unsupported file format or not RAW file';
      const tiff = (bytes[0] === 0x49 && bytes[1] === 0x49) || (bytes[0] === 0x4d && bytes[1] === 0x4d);
      throw new CameraError(
        tiff ? reason : `unsupported format: not a PGM, PNG or TIFF file, nor a camera file (${reason})`,
      );
    }
    checkPattern(meta);
    let sensor;
    try {
      sensor = await raw.rawImageData();
    } catch (error) {
      throw new CameraError(`LibRaw: ${error.message}`);
    }
    if (!sensor?.data)
      throw new CameraError(
        'no single-channel mosaic (the file holds several samples per site); only 2 x 2 Bayer mosaics are developed',
      );
    return metadataOf(meta, sensor, dngBlackPattern(bytes));
  } finally {
    raw.dispose();
  }
}
