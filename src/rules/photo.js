// Rules of the car photo that need no 3D code: the model a series' type names, the picture's
// file name, which textures take the paint or are glass, the backdrop's colours and the camera's
// framing arithmetic. Pure functions; carphoto.js draws with them.

export const DEFAULT_MODEL = 'make_a.3do';

// `type` in series.def to the car model file.
export const MODEL_BY_TYPE = { 0: DEFAULT_MODEL, 1: 'make_a_gns.3do', 2: 'make_a_cts.3do' };

// The number of the first "type = <digits>" line of series.def's text, or 0 without one.
export function seriesType(text) {
  for (const line of String(text ?? '').split(/\r?\n|\r/)) {
    const m = /^\s*type\s*=\s*(\d+)/i.exec(line);
    if (m) return Number(m[1]);
  }
  return 0;
}

// The model file of a series from its series.def text (null or undefined: no series.def).
export function modelFile(seriesDefText) {
  return MODEL_BY_TYPE[seriesType(seriesDefText)] ?? DEFAULT_MODEL;
}

export function noModelText(file) {
  return `This series has no car model (${file}) in your NR2003 folder.`;
}

// The picture's file name: the car file's name without a final ".car" (any case), plus ".jpg".
export function photoName(carFileName) {
  return `${String(carFileName ?? '').replace(/\.car$/i, '')}.jpg`;
}

// Texture names starting with "card" carry the car's paint.
export function usesPaint(name) {
  return /^card/i.test(String(name ?? ''));
}

export function isGlass(name) {
  return /gla|wind|shiny_w/i.test(String(name ?? ''));
}

// "#rrggbb" darkened (negative amount) or lightened towards white (positive amount).
export function shade(hex, amount) {
  const v = /^#?([0-9a-f]{6})$/i.exec(String(hex));
  if (!v) throw new Error(`not a colour: ${hex}`);
  const n = parseInt(v[1], 16);
  const out = [16, 8, 0].map((bits) => {
    const c = (n >> bits) & 0xff;
    const x = amount < 0 ? c * (1 + amount) : c + (255 - c) * amount;
    // halves up; the small bias keeps 0.5 that floating point stores as 0.4999... going up
    return Math.min(255, Math.max(0, Math.floor(x + 0.5 + 1e-9)));
  });
  return `#${out.map((c) => c.toString(16).padStart(2, '0')).join('')}`;
}

export const STUDIO_GREY = '#40444d';
export const IMAGE_BASE = '#15181e';

// The backdrop's base colour for a background (null, { color } or { image }).
export function backdropBase(background) {
  if (background && typeof background.color === 'string') return background.color;
  if (background && background.image) return IMAGE_BASE;
  return STUDIO_GREY;
}

// The backdrop's vertical gradient, top to bottom.
export function backdropStops(background) {
  const base = backdropBase(background);
  return [
    { at: 0, color: shade(base, -0.25) },
    { at: 0.55, color: base },
    { at: 1, color: shade(base, -0.4) },
  ];
}

// The two draws of a background image of iw x ih on a width x height backdrop: the blurred
// cover and the whole image fitted, each as { scale, x, y, w, h } (centred).
export function backdropImageDraws(width, height, iw, ih) {
  const place = (scale) => {
    const w = iw * scale;
    const h = ih * scale;
    return { scale, x: (width - w) / 2, y: (height - h) / 2, w, h };
  };
  return {
    cover: place(1.15 * Math.max(width / iw, height / ih)),
    fit: place(Math.min(width / iw, height / ih)),
  };
}

export const BACKDROP_FILTER = 'blur(28px) brightness(0.55) saturate(1.2)';

export const FOV = 30;
export const VIEW_DIRECTION = [0.78, 0.36, -0.62];

// The camera before framing, for a car box of `size` { x, y, z } standing on the floor centred
// over the origin: { target, position } (arrays of 3), for a picture of width x height.
export function cameraStart(size, width, height) {
  const aspect = width / height;
  const fov = (FOV * Math.PI) / 180;
  const hfov = 2 * Math.atan(Math.tan(fov / 2) * aspect);
  const f = Math.min(fov, hfov);
  const radius = Math.hypot(size.x, size.y, size.z) / 2;
  const len = Math.hypot(...VIEW_DIRECTION);
  const dir = VIEW_DIRECTION.map((v) => v / len);
  const target = [0, 0.36 * size.y, 0];
  const dist = (0.66 * radius) / Math.sin(f / 2);
  return { target, position: target.map((t, i) => t + dir[i] * dist), distance: dist, radius };
}

export const FILL_W = 0.8;
export const FILL_H = 0.7;
export const CENTER_Y = 0.46;

// How many vertices apart the framing samples a mesh of `count` vertices.
export function sampleStep(count) {
  return Math.max(1, Math.floor(count / 4000));
}

// The zoom and view offset that frame a projected box (x0..x1, y0..y1 in normalized device
// coordinates) in a width x height picture.
export function framing(x0, x1, y0, y1, width, height) {
  const zoom = Math.min((2 * FILL_W) / (x1 - x0), (2 * FILL_H) / (y1 - y0));
  const cx = (zoom * (x0 + x1)) / 2;
  const cy = (zoom * (y0 + y1)) / 2;
  return {
    zoom,
    offsetX: (cx * width) / 2,
    offsetY: (-cy * height) / 2 + (CENTER_Y - 0.5) * height,
  };
}
