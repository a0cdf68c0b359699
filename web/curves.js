// The record's curves, each a table over intensities 0..4095, drawn as
// small line plots: the tone curves for type 1, the linearisation of each
// mosaic position and the segment curves for type 2.

const kColours = ['#d33', '#3a3', '#393', '#36c', '#999'];
const kTitles = {
  luma: 'luma tone curve',
  chroma: 'chroma tone curve',
  linearise: 'linearisation, positions 0..3',
  pre: 'pre curve',
  post: 'post curve',
};

// A curve is one table, or one per mosaic position.
function tablesOf(curve) {
  return Array.isArray(curve) ? curve : [curve];
}

function plot(canvas, title, tables) {
  const ratio = globalThis.devicePixelRatio || 1;
  const width = 174;
  const height = 130;
  canvas.width = width * ratio;
  canvas.height = height * ratio;
  canvas.style.width = `${width}px`;
  canvas.style.height = `${height}px`;
  const g = canvas.getContext('2d');
  g.setTransform(ratio, 0, 0, ratio, 0, 0);
  g.clearRect(0, 0, width, height);
  let low = 0;
  let high = 4095;
  for (const t of tables)
    for (const v of t) {
      low = Math.min(low, v);
      high = Math.max(high, v);
    }
  const left = 34;
  const top = 16;
  const right = width - 6;
  const bottom = height - 16;
  const x = (i) => left + ((right - left) * i) / 4095;
  const y = (v) => bottom - ((bottom - top) * (v - low)) / (high - low || 1);
  g.font = '10px system-ui, sans-serif';
  g.fillStyle = '#666';
  g.fillText(title, left, 11);
  g.fillText(String(high), 2, top + 4);
  g.fillText(String(low), 2, bottom);
  g.fillText('0', left, height - 4);
  g.fillText('4095', right - 22, height - 4);
  g.strokeStyle = '#ccc';
  g.lineWidth = 1;
  g.strokeRect(left, top, right - left, bottom - top);
  if (low < 0 && high > 0) {
    g.beginPath();
    g.moveTo(left, y(0));
    g.lineTo(right, y(0));
    g.stroke();
  }
  tables.forEach((t, k) => {
    g.strokeStyle = tables.length === 1 ? '#222' : kColours[k % kColours.length];
    g.lineWidth = 1.25;
    g.beginPath();
    for (let i = 0; i < t.length; i += 4) {
      if (i === 0) g.moveTo(x(i), y(t[i]));
      else g.lineTo(x(i), y(t[i]));
    }
    g.lineTo(x(t.length - 1), y(t[t.length - 1]));
    g.stroke();
  });
}

export function drawCurves(box, curves, sensor) {
  const names = sensor === 1 ? ['luma', 'chroma'] : ['linearise', 'pre', 'post'];
  const present = [...names.filter((n) => n in curves), ...Object.keys(curves).filter((n) => !names.includes(n))];
  while (box.children.length > present.length) box.lastChild.remove();
  present.forEach((name, i) => {
    let canvas = box.children[i];
    if (!canvas) {
      canvas = document.createElement('canvas');
      box.append(canvas);
    }
    canvas.dataset.curve = name;
    plot(canvas, kTitles[name] ?? name, tablesOf(curves[name]));
  });
}
