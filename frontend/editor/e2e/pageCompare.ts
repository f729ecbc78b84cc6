import { execFile } from 'node:child_process';
import { mkdtemp, readFile, readdir, rm, symlink, writeFile, mkdir } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import type { Page } from 'playwright-core';

// Compares page images drawn in the browser with the same pages drawn by poppler's pdftoppm.

/** A greyscale image, one byte per pixel, rows top to bottom. */
export interface GreyImage {
  width: number;
  height: number;
  data: Uint8Array;
}

/** How alike two page images are: the structural similarity of their shared area and the two aspect ratios. */
export interface Likeness {
  ssim: number;
  aspect: number;
  referenceAspect: number;
}

const WINDOW = 8;
const STEP = 4;
const C1 = (0.01 * 255) ** 2;
const C2 = (0.03 * 255) ** 2;

/** Halves an image by averaging 2 × 2 blocks, so that edge smoothing of one renderer or the other counts little. */
function halve(img: GreyImage): GreyImage {
  const width = Math.floor(img.width / 2);
  const height = Math.floor(img.height / 2);
  const data = new Uint8Array(width * height);
  for (let y = 0; y < height; y += 1) {
    for (let x = 0; x < width; x += 1) {
      const i = 2 * y * img.width + 2 * x;
      data[y * width + x] = (img.data[i] + img.data[i + 1] + img.data[i + img.width] + img.data[i + img.width + 1] + 2) >> 2;
    }
  }
  return { width, height, data };
}

/** Mean structural similarity over 8 × 8 windows of the area both images cover (1 = the same picture). */
export function structuralSimilarity(a: GreyImage, b: GreyImage): number {
  const x = halve(a);
  const y = halve(b);
  const width = Math.min(x.width, y.width);
  const height = Math.min(x.height, y.height);
  let total = 0;
  let windows = 0;
  for (let top = 0; top + WINDOW <= height; top += STEP) {
    for (let left = 0; left + WINDOW <= width; left += STEP) {
      let sx = 0;
      let sy = 0;
      let sxx = 0;
      let syy = 0;
      let sxy = 0;
      for (let r = top; r < top + WINDOW; r += 1) {
        for (let c = left; c < left + WINDOW; c += 1) {
          const p = x.data[r * x.width + c];
          const q = y.data[r * y.width + c];
          sx += p;
          sy += q;
          sxx += p * p;
          syy += q * q;
          sxy += p * q;
        }
      }
      const n = WINDOW * WINDOW;
      const mx = sx / n;
      const my = sy / n;
      const vx = sxx / n - mx * mx;
      const vy = syy / n - my * my;
      const cov = sxy / n - mx * my;
      total += ((2 * mx * my + C1) * (2 * cov + C2)) / ((mx * mx + my * my + C1) * (vx + vy + C2));
      windows += 1;
    }
  }
  return windows === 0 ? 0 : total / windows;
}

export function likeness(drawn: GreyImage, reference: GreyImage): Likeness {
  return {
    ssim: Math.round(structuralSimilarity(drawn, reference) * 1000) / 1000,
    aspect: Math.round((drawn.width / drawn.height) * 100) / 100,
    referenceAspect: Math.round((reference.width / reference.height) * 100) / 100,
  };
}

/** A greyscale image as a binary PGM file. */
export function pgm(img: GreyImage): Buffer {
  return Buffer.concat([Buffer.from(`P5\n${img.width} ${img.height}\n255\n`, 'latin1'), Buffer.from(img.data)]);
}

/** Reads a binary greyscale PGM file (as pdftoppm -gray writes it). */
export function parsePgm(bytes: Buffer): GreyImage {
  const header = /^P5\s+(\d+)\s+(\d+)\s+(\d+)\s/.exec(bytes.subarray(0, 64).toString('latin1'));
  if (!header) throw new Error('not a binary PGM image');
  const [all, w, h] = header;
  const width = Number(w);
  const height = Number(h);
  return { width, height, data: new Uint8Array(bytes.subarray(all.length, all.length + width * height)) };
}

/**
 * Every page of `pdf` drawn by pdftoppm at `dpi` as shown (crop box, page rotation), in greyscale. `fonts` are files
 * poppler may use beside the system's fonts (for a script the system has no font for).
 */
export async function popplerPages(pdf: Buffer, dpi: number, fonts: string[] = []): Promise<GreyImage[]> {
  const dir = await mkdtemp(path.join(tmpdir(), 'ludrin-poppler-'));
  try {
    await writeFile(path.join(dir, 'in.pdf'), pdf);
    await mkdir(path.join(dir, 'fonts'));
    for (const font of fonts) await symlink(font, path.join(dir, 'fonts', path.basename(font)));
    await writeFile(
      path.join(dir, 'fonts.conf'),
      '<?xml version="1.0"?><!DOCTYPE fontconfig SYSTEM "fonts.dtd"><fontconfig>' +
        '<include ignore_missing="yes">/etc/fonts/fonts.conf</include>' +
        `<dir>${path.join(dir, 'fonts')}</dir><cachedir>${path.join(dir, 'cache')}</cachedir></fontconfig>`,
    );
    await promisify(execFile)('pdftoppm', ['-r', String(dpi), '-cropbox', '-gray', path.join(dir, 'in.pdf'), path.join(dir, 'page')], {
      timeout: 60_000,
      env: { ...process.env, FONTCONFIG_FILE: path.join(dir, 'fonts.conf') },
    });
    const names = (await readdir(dir)).filter((n) => n.startsWith('page-') && n.endsWith('.pgm')).sort();
    return Promise.all(names.map(async (n) => parsePgm(await readFile(path.join(dir, n)))));
  } finally {
    await rm(dir, { recursive: true, force: true });
  }
}

/** Decodes PNG bytes in the browser page into a greyscale image. */
export async function greyFromPng(page: Page, png: Buffer | string): Promise<GreyImage> {
  const url = typeof png === 'string' ? png : `data:image/png;base64,${png.toString('base64')}`;
  const { width, height, base64 } = await page.evaluate(async (src) => {
    const img = new Image();
    img.src = src;
    await img.decode();
    const canvas = document.createElement('canvas');
    canvas.width = img.naturalWidth;
    canvas.height = img.naturalHeight;
    const ctx = canvas.getContext('2d')!;
    ctx.fillStyle = '#fff';
    ctx.fillRect(0, 0, canvas.width, canvas.height);
    ctx.drawImage(img, 0, 0);
    const rgba = ctx.getImageData(0, 0, canvas.width, canvas.height).data;
    const grey = new Uint8Array(rgba.length / 4);
    for (let i = 0; i < grey.length; i += 1) {
      grey[i] = Math.round(0.299 * rgba[4 * i] + 0.587 * rgba[4 * i + 1] + 0.114 * rgba[4 * i + 2]);
    }
    let text = '';
    for (let i = 0; i < grey.length; i += 0x8000) text += String.fromCharCode(...grey.subarray(i, i + 0x8000));
    return { width: canvas.width, height: canvas.height, base64: btoa(text) };
  }, url);
  return { width, height, data: new Uint8Array(Buffer.from(base64, 'base64')) };
}
