// The car photo: a car file's paint on its series' own model, in a showroom scene, rendered with
// three.js into a canvas that never reaches the page and encoded as a picture. Loaded on first
// use (the first photo or the first compressed series file), with three.js and RoomEnvironment.
//
// renderCarPhoto({ car, read, width, height, type, quality, background, onStep }) resolves with
// the picture as a Blob; `read(name)` answers a file of the car's series as bytes, or null.

import * as THREE from './vendor/three.module.js';
import { RoomEnvironment } from './vendor/RoomEnvironment.js';
import { latin1 } from './gamefiles/bytes.js';
import { readCar } from './gamefiles/car.js';
import { buildModel, NOTHING_TO_DRAW } from './gamefiles/builder.js';
import { readTexture, decodePixels } from './gamefiles/texture.js';
import * as P from './rules/photo.js';

export { explode } from './gamefiles/explode.js';
export { readCar } from './gamefiles/car.js';
export { readTexture, decodePixels } from './gamefiles/texture.js';
export { chunks } from './gamefiles/chunks.js';
export { Reader } from './gamefiles/model.js';
export { Builder } from './gamefiles/builder.js';

export const NO_PICTURE = 'Could not make the picture';

function prepTexture(tex) {
  tex.colorSpace = THREE.SRGBColorSpace;
  tex.flipY = false;
  tex.wrapS = THREE.RepeatWrapping;
  tex.wrapT = THREE.RepeatWrapping;
  tex.generateMipmaps = true;
  tex.minFilter = THREE.LinearMipmapLinearFilter;
  tex.magFilter = THREE.LinearFilter;
  tex.anisotropy = 8;
  tex.needsUpdate = true;
  return tex;
}

function dataTexture({ w, h, rgba }) {
  return prepTexture(new THREE.DataTexture(rgba, w, h, THREE.RGBAFormat, THREE.UnsignedByteType));
}

function canvas2d(width, height) {
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  return { canvas, ctx: canvas.getContext('2d') };
}

function floorTexture() {
  const { canvas, ctx } = canvas2d(256, 256);
  ctx.fillStyle = '#1b1c1f';
  ctx.fillRect(0, 0, 256, 256);
  for (let i = 0; i < 1800; i++) {
    ctx.fillStyle = `rgba(255,255,255,${Math.random() * 0.035})`;
    ctx.fillRect(Math.random() * 256, Math.random() * 256, 2, 2);
  }
  ctx.strokeStyle = 'rgba(0,0,0,.55)';
  ctx.lineWidth = 3;
  ctx.strokeRect(0, 0, 256, 256);
  ctx.strokeStyle = 'rgba(255,255,255,.06)';
  ctx.lineWidth = 1;
  ctx.strokeRect(2.5, 2.5, 251, 251);
  const tex = new THREE.CanvasTexture(canvas);
  tex.colorSpace = THREE.SRGBColorSpace;
  tex.wrapS = THREE.RepeatWrapping;
  tex.wrapT = THREE.RepeatWrapping;
  tex.anisotropy = 8;
  return tex;
}

function fadeTexture() {
  const { canvas, ctx } = canvas2d(256, 256);
  const g = ctx.createRadialGradient(128, 128, 0, 128, 128, 128);
  g.addColorStop(0, '#e0e0e0');
  g.addColorStop(0.4, '#d8d8d8');
  g.addColorStop(0.7, '#707070');
  g.addColorStop(0.92, '#101010');
  g.addColorStop(1, '#000');
  ctx.fillStyle = g;
  ctx.fillRect(0, 0, 256, 256);
  return new THREE.CanvasTexture(canvas);
}

// The backdrop canvas: a vertical gradient of the base colour, and an image when one is given.
export function backdropCanvas(width, height, background) {
  const { canvas, ctx } = canvas2d(width, height);
  const g = ctx.createLinearGradient(0, 0, 0, height);
  for (const stop of P.backdropStops(background)) g.addColorStop(stop.at, stop.color);
  ctx.fillStyle = g;
  ctx.fillRect(0, 0, width, height);
  const image = background && background.image;
  if (image && image.width > 0 && image.height > 0) {
    const { cover, fit } = P.backdropImageDraws(width, height, image.width, image.height);
    ctx.filter = P.BACKDROP_FILTER;
    ctx.drawImage(image, cover.x, cover.y, cover.w, cover.h);
    ctx.filter = 'none';
    ctx.drawImage(image, fit.x, fit.y, fit.w, fit.h);
  }
  return canvas;
}

async function readOrNull(read, name) {
  try {
    return await read(name);
  } catch {
    return null;
  }
}

// The car model file the series' series.def names.
async function modelFor(read) {
  const def = await readOrNull(read, 'series.def');
  return P.modelFile(def ? latin1(def) : null);
}

// Materials by texture name, made on first use; the paint for "card..." names.
function materials(read, paint) {
  const byName = new Map();
  const owned = [];

  async function loadTexture(name) {
    if (name === '') return null;
    const bytes = await readOrNull(read, name);
    if (!bytes) return null;
    const tex = readTexture(bytes, 0, bytes.length);
    return dataTexture({ w: tex.width, h: tex.height, rgba: decodePixels(tex) });
  }

  async function matFor(name) {
    if (P.usesPaint(name)) return paint;
    if (byName.has(name)) return byName.get(name);
    const map = await loadTexture(name);
    const glass = P.isGlass(name);
    const mat = new THREE.MeshStandardMaterial({
      side: THREE.DoubleSide,
      map,
      roughness: glass ? 0.05 : 0.6,
      transparent: glass,
      opacity: glass ? 0.6 : 1,
      depthWrite: !glass,
      alphaTest: glass ? 0 : 0.35,
    });
    byName.set(name, mat);
    owned.push(mat);
    return mat;
  }

  return { matFor, owned };
}

function meshOf(group, material) {
  const geo = new THREE.BufferGeometry();
  geo.setAttribute('position', new THREE.BufferAttribute(new Float32Array(group.positions), 3));
  geo.setAttribute('normal', new THREE.BufferAttribute(new Float32Array(group.normals), 3));
  geo.setAttribute('uv', new THREE.BufferAttribute(new Float32Array(group.uvs), 2));
  geo.setIndex(new THREE.BufferAttribute(new Uint32Array(group.indices), 1));
  const mesh = new THREE.Mesh(geo, material);
  mesh.name = group.name;
  mesh.castShadow = !P.isGlass(group.name);
  return mesh;
}

// Zooms and shifts the camera so the car fills the picture as the photo wants it.
function frameCar(camera, car, width, height) {
  camera.updateMatrixWorld(true);
  car.updateMatrixWorld(true);
  let x0 = Infinity, x1 = -Infinity, y0 = Infinity, y1 = -Infinity;
  const v = new THREE.Vector3();
  car.traverse((obj) => {
    if (!obj.isMesh) return;
    const pos = obj.geometry.getAttribute('position');
    const step = P.sampleStep(pos.count);
    for (let i = 0; i < pos.count; i += step) {
      v.fromBufferAttribute(pos, i).applyMatrix4(obj.matrixWorld).project(camera);
      if (v.x < x0) x0 = v.x;
      if (v.x > x1) x1 = v.x;
      if (v.y < y0) y0 = v.y;
      if (v.y > y1) y1 = v.y;
    }
  });
  if (!(x0 <= x1)) return;
  const f = P.framing(x0, x1, y0, y1, width, height);
  camera.zoom = f.zoom;
  camera.setViewOffset(width, height, f.offsetX, f.offsetY, width, height);
  camera.updateProjectionMatrix();
}

// The showroom's prefiltered lighting is the same for every photo. The first photo makes it
// with the PMREM generator and reads it back; later photos upload that copy instead of running
// the prefiltering passes again, the slowest step under software rendering.
let roomLight = null; // { width, height, data: Uint16Array of half floats }

function readBack(renderer, target) {
  const { width, height } = target;
  const gl = renderer.getContext();
  const px = new Float32Array(width * height * 4);
  renderer.setRenderTarget(target);
  try {
    gl.readPixels(0, 0, width, height, gl.RGBA, gl.FLOAT, px);
  } finally {
    renderer.setRenderTarget(null);
  }
  if (gl.getError() !== gl.NO_ERROR) return null;
  const data = new Uint16Array(px.length);
  for (let i = 0; i < px.length; i++) data[i] = THREE.DataUtils.toHalfFloat(px[i]);
  return { width, height, data };
}

// The scene's environment: { texture, owned } (owned: what the photo releases).
function roomEnvironment(renderer) {
  if (roomLight) {
    const tex = new THREE.DataTexture(roomLight.data, roomLight.width, roomLight.height, THREE.RGBAFormat, THREE.HalfFloatType);
    tex.mapping = THREE.CubeUVReflectionMapping;
    tex.colorSpace = THREE.LinearSRGBColorSpace;
    tex.minFilter = THREE.LinearFilter;
    tex.magFilter = THREE.LinearFilter;
    tex.generateMipmaps = false;
    tex.needsUpdate = true;
    return { texture: tex, owned: tex };
  }
  const pmrem = new THREE.PMREMGenerator(renderer);
  const room = new RoomEnvironment();
  try {
    const target = pmrem.fromScene(room, 0.04);
    try {
      roomLight = readBack(renderer, target);
    } catch {
      roomLight = null; // made again next time
    }
    return { texture: target.texture, owned: target };
  } finally {
    pmrem.dispose();
    room.dispose();
  }
}

function encode(canvas, type, quality) {
  return new Promise((resolve) => canvas.toBlob(resolve, type, quality));
}

function disposeScene(scene) {
  scene.traverse((obj) => {
    if (obj.geometry) obj.geometry.dispose();
  });
}

function disposeMaterial(mat) {
  if (!mat) return;
  for (const key of ['map', 'alphaMap']) if (mat[key]) mat[key].dispose();
  mat.dispose();
}

export async function renderCarPhoto({
  car,
  read,
  width = 1280,
  height = 720,
  type = 'image/jpeg',
  quality = 0.92,
  background = null,
  onStep = () => {},
}) {
  onStep('Reading the car file…');
  const { make, paint } = readCar(car);

  const modelName = await modelFor(read);
  onStep('Loading the series car model…');
  const modelBytes = await read(modelName);
  if (!modelBytes) throw new Error(P.noModelText(modelName));
  const groups = buildModel(modelBytes, { carMakeIdx: make });

  onStep('Rendering…');
  const scene = new THREE.Scene();
  let sun = null;
  const paintMat = new THREE.MeshPhysicalMaterial({
    map: dataTexture(paint),
    roughness: 0.35,
    metalness: 0,
    clearcoat: 1,
    clearcoatRoughness: 0.08,
  });
  const { matFor, owned } = materials(read, paintMat);
  const extras = [];
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  const renderer = new THREE.WebGLRenderer({ canvas, antialias: true, preserveDrawingBuffer: true });
  try {
    renderer.setPixelRatio(1);
    renderer.setSize(width, height, false);
    renderer.outputColorSpace = THREE.SRGBColorSpace;
    renderer.toneMapping = THREE.ACESFilmicToneMapping;
    renderer.toneMappingExposure = 1.05;
    renderer.shadowMap.enabled = true;
    renderer.shadowMap.type = THREE.PCFSoftShadowMap;

    const env = roomEnvironment(renderer);
    extras.push(env.owned);
    scene.environment = env.texture;
    const back = new THREE.CanvasTexture(backdropCanvas(width, height, background));
    back.colorSpace = THREE.SRGBColorSpace;
    extras.push(back);
    scene.background = back;

    const body = new THREE.Group();
    for (const g of groups) {
      if (g.indices.length === 0) continue;
      body.add(meshOf(g, await matFor(g.name)));
    }
    const box = new THREE.Box3().setFromObject(body);
    const size = box.getSize(new THREE.Vector3());
    const centre = box.getCenter(new THREE.Vector3());
    if (box.isEmpty() || ![size.x, size.y, size.z].every(Number.isFinite)) throw new Error(NOTHING_TO_DRAW);
    body.position.set(-centre.x, -box.min.y, -centre.z);
    scene.add(body);

    const mirror = body.clone();
    mirror.scale.y = -1;
    mirror.position.set(-centre.x, box.min.y, -centre.z);
    mirror.traverse((obj) => {
      obj.castShadow = false;
    });
    scene.add(mirror);

    const reach = 0.95 * Math.max(size.x, size.z);
    const tiles = floorTexture();
    tiles.repeat.set(reach / 0.9, reach / 0.9);
    const fade = fadeTexture();
    const floorMat = new THREE.MeshStandardMaterial({
      map: tiles,
      alphaMap: fade,
      transparent: true,
      roughness: 0.3,
      metalness: 0,
      envMapIntensity: 0.25,
      depthWrite: false,
    });
    const floor = new THREE.Mesh(new THREE.PlaneGeometry(2 * reach, 2 * reach).rotateX(-Math.PI / 2), floorMat);
    floor.renderOrder = 1;
    scene.add(floor);
    const catcherMat = new THREE.ShadowMaterial({ opacity: 0.55, depthWrite: false });
    const catcher = new THREE.Mesh(new THREE.PlaneGeometry(2 * reach, 2 * reach).rotateX(-Math.PI / 2), catcherMat);
    catcher.position.y = 0.002;
    catcher.receiveShadow = true;
    catcher.renderOrder = 2;
    scene.add(catcher);
    extras.push(floorMat, catcherMat);

    scene.add(new THREE.HemisphereLight(0xdfe8ff, 0x30281e, 0.6));
    sun = new THREE.DirectionalLight(0xffffff, 2.2);
    sun.position.set(3, 8, -4);
    sun.target.position.set(0, 0, 0);
    sun.castShadow = true;
    sun.shadow.mapSize.set(2048, 2048);
    Object.assign(sun.shadow.camera, { left: -4, right: 4, top: 4, bottom: -4, near: 1, far: 20 });
    sun.shadow.camera.updateProjectionMatrix();
    sun.shadow.radius = 5;
    scene.add(sun, sun.target);

    const camera = new THREE.PerspectiveCamera(P.FOV, width / height, 0.1, 100);
    const start = P.cameraStart(size, width, height);
    camera.position.set(...start.position);
    camera.lookAt(...start.target);
    frameCar(camera, body, width, height);

    renderer.render(scene, camera);
    const blob = await encode(canvas, type, quality);
    if (!blob) throw new Error(NO_PICTURE);
    return blob;
  } finally {
    if (sun) sun.dispose();
    disposeScene(scene);
    disposeMaterial(paintMat);
    for (const mat of owned) disposeMaterial(mat);
    for (const thing of extras) {
      if (thing.isMaterial) disposeMaterial(thing);
      else thing.dispose();
    }
    renderer.dispose();
    renderer.forceContextLoss();
  }
}
