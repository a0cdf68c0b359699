// The directories of a TIFF file (a DNG, a makers' TIFF-based raw file or a
// picture), each a Map from tag number to its values: the first directory,
// then the SubIFDs and the next directories, depth first, at most 64 of
// them. null for a file that is not a TIFF.
const kSizes = { 1: 1, 3: 2, 4: 4, 5: 8, 9: 4, 10: 8, 11: 4, 12: 8 };
const kMostDirectories = 64;
const kMostValues = 4096;

export function tiffDirectories(bytes) {
  if (bytes.length < 8) return null;
  const little = bytes[0] === 0x49 && bytes[1] === 0x49;
  if (!little && !(bytes[0] === 0x4d && bytes[1] === 0x4d)) return null;
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const u16 = (at) => (at + 2 <= bytes.length ? view.getUint16(at, little) : null);
  const u32 = (at) => (at + 4 <= bytes.length ? view.getUint32(at, little) : null);
  if (u16(2) !== 42) return null;
  // The values of the entry at `entry`; none for an unknown type or values
  // beyond the file.
  const values = (entry) => {
    const type = u16(entry + 2);
    const count = u32(entry + 4);
    const size = kSizes[type];
    if (!size || count === null || count > kMostValues) return [];
    const at = size * count <= 4 ? entry + 8 : u32(entry + 8);
    if (at === null || at + size * count > bytes.length) return [];
    const out = [];
    for (let i = 0; i < count; ++i) {
      const p = at + size * i;
      if (type === 1) out.push(bytes[p]);
      else if (type === 3) out.push(view.getUint16(p, little));
      else if (type === 4) out.push(view.getUint32(p, little));
      else if (type === 9) out.push(view.getInt32(p, little));
      else if (type === 5) out.push(view.getUint32(p, little) / view.getUint32(p + 4, little));
      else if (type === 10) out.push(view.getInt32(p, little) / view.getInt32(p + 4, little));
      else if (type === 11) out.push(view.getFloat32(p, little));
      else out.push(view.getFloat64(p, little));
    }
    return out;
  };
  const directories = [];
  const seen = new Set();
  const walk = (offset) => {
    if (!offset || seen.has(offset) || directories.length >= kMostDirectories) return;
    seen.add(offset);
    const count = u16(offset);
    if (count === null) return;
    const tags = new Map();
    for (let i = 0; i < count; ++i) {
      const entry = offset + 2 + 12 * i;
      const id = u16(entry);
      if (id === null) break;
      tags.set(id, values(entry));
    }
    directories.push(tags);
    for (const sub of tags.get(330) ?? []) walk(sub);
    walk(u32(offset + 2 + 12 * count));
  };
  walk(u32(4));
  return directories;
}

// Whether a TIFF file (a DNG or a makers' TIFF-based raw file) ends inside
// its header, its first directory or one of its SubIFDs, or before the end
// of a strip or tile those directories point to: a file cut short, which
// LibRaw would read as far as it goes.
export function tiffCutShort(bytes) {
  const little = bytes[0] === 0x49 && bytes[1] === 0x49;
  if (!little && !(bytes[0] === 0x4d && bytes[1] === 0x4d)) return false;
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const u16 = (at) => (at + 2 <= bytes.length ? view.getUint16(at, little) : null);
  const u32 = (at) => (at + 4 <= bytes.length ? view.getUint32(at, little) : null);
  if (bytes.length < 4 || u16(2) !== 42) return false;
  if (bytes.length < 8) return true;
  // The values of an entry of type SHORT, LONG or IFD (none of another type
  // or of more than 65536 values), or null when the file ends before them.
  const values = (entry) => {
    const type = u16(entry + 2);
    const count = u32(entry + 4);
    if (type === null || count === null) return null;
    if ((type !== 3 && type !== 4 && type !== 13) || count > 65536) return [];
    const unit = type === 3 ? 2 : 4;
    const at = count * unit > 4 ? u32(entry + 8) : entry + 8;
    if (at === null || at + count * unit > bytes.length) return null;
    return Array.from({ length: count }, (_, i) => (unit === 2 ? u16(at + 2 * i) : u32(at + 4 * i)));
  };
  const directories = [u32(4)];
  for (let k = 0; k < directories.length && k < kMostDirectories; ++k) {
    const at = directories[k];
    const count = u16(at);
    if (count === null || bytes.length - at - 2 < 12 * count) return true;
    const offsets = [];
    const sizes = [];
    for (let i = 0; i < count; ++i) {
      const entry = at + 2 + 12 * i;
      const tag = u16(entry);
      if (tag !== 273 && tag !== 279 && tag !== 324 && tag !== 325 && !(tag === 330 && k === 0)) continue;
      const list = values(entry);
      if (list === null) return true;
      (tag === 330 ? directories : tag === 273 || tag === 324 ? offsets : sizes).push(...list);
    }
    for (let i = 0; i < Math.min(offsets.length, sizes.length); ++i)
      if (offsets[i] > bytes.length || bytes.length - offsets[i] < sizes[i]) return true;
  }
  return false;
}
