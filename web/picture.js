// The developed picture as it is shown and written: the pixels kept of each
// developed row, turned as LibRaw's flip says (bit 2 swaps rows and columns,
// then bit 1 reverses the rows and bit 0 the columns), as the tool writes a
// camera file's picture.
export function keepAndTurn(rgb, rows, developedColumns, width, flip) {
  flip &= 7;
  if (width === developedColumns && flip === 0) return { rgb, rows, columns: width };
  const swaps = (flip & 4) !== 0;
  const outRows = swaps ? width : rows;
  const outColumns = swaps ? rows : width;
  const out = new Uint16Array(3 * outRows * outColumns);
  for (let r = 0; r < outRows; ++r)
    for (let c = 0; c < outColumns; ++c) {
      let row = swaps ? c : r;
      let column = swaps ? r : c;
      if (flip & 2) row = rows - 1 - row;
      if (flip & 1) column = width - 1 - column;
      const from = 3 * (row * developedColumns + column);
      const to = 3 * (r * outColumns + c);
      out[to] = rgb[from];
      out[to + 1] = rgb[from + 1];
      out[to + 2] = rgb[from + 2];
    }
  return { rgb: out, rows: outRows, columns: outColumns };
}
