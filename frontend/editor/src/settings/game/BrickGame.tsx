import { useEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { useTranslation } from 'react-i18next';
import { useAllFiles } from '../../documents/fileContext/hooks';
import { thumbnailService } from '../../documents/thumbnails/thumbnailService';
import {
  BAD_DROPS,
  BEST_SCORE_KEY,
  BRICK,
  brickAppearMs,
  brickPages,
  DROP,
  FIELD,
  introEase,
  MAX_FRAME,
  movePaddleTo,
  newGame,
  PADDLE,
  BALL,
  paddleWidth,
  readBest,
  serve,
  STEP,
  step,
  type GameState,
} from './brickGameModel';
import './brickGame.css';

const INTRO_MS = 2_000;
const FLIGHT_MS = 1_500;

interface BrickImage {
  key: string;
  url: string | null;
}

/** The open pages that become bricks, with the thumbnails that exist now; the rest are rendered as they come. */
function useBrickImages(): BrickImage[] {
  const { files, fileStubs } = useAllFiles();
  const [images, setImages] = useState<BrickImage[]>([]);
  useEffect(() => {
    let live = true;
    const counts = fileStubs.map((s) => Math.max(1, s.processedFile?.totalPages ?? 1));
    const picks = brickPages(counts);
    const first: BrickImage[] = picks.map(([f, page]) => {
      const stub = fileStubs[f];
      const ready = page === 1 ? (stub.thumbnailUrl ?? stub.processedFile?.pages[0]?.thumbnail ?? null) : null;
      return { key: `${stub.id}#${page}`, url: ready };
    });
    setImages(first);
    void (async () => {
      for (let f = 0; f < fileStubs.length && live; f++) {
        const wanted = picks.map(([file, page], i) => ({ file, page, i })).filter((p) => p.file === f && !first[p.i].url);
        if (wanted.length === 0) continue;
        try {
          const bytes = await files[f].arrayBuffer();
          const results = await thumbnailService.generateThumbnails(`brick-game-${fileStubs[f].id}`, bytes, wanted.map((w) => w.page), { scale: 0.3 });
          if (!live) return;
          setImages((old) => {
            const next = [...old];
            for (const w of wanted) {
              const result = results.find((r) => r.pageNumber === w.page);
              if (result?.success && result.thumbnail) next[w.i] = { ...next[w.i], url: result.thumbnail };
            }
            return next;
          });
        } catch {
          // a file that cannot be rendered keeps blank pages
        }
      }
    })();
    return () => {
      live = false;
    };
  }, [files, fileStubs]);
  return images;
}

function drawMark(ctx: CanvasRenderingContext2D, x: number, y: number, w: number, h: number) {
  // The brand mark's two slanted halves.
  const half = w / 2 - 3;
  ctx.fillStyle = '#e8893a';
  ctx.beginPath();
  ctx.moveTo(x + 6, y);
  ctx.lineTo(x + half, y);
  ctx.lineTo(x + half - 6, y + h);
  ctx.lineTo(x, y + h);
  ctx.closePath();
  ctx.fill();
  ctx.fillStyle = '#2f5d8a';
  ctx.beginPath();
  ctx.moveTo(x + half + 12, y);
  ctx.lineTo(x + w, y);
  ctx.lineTo(x + w - 6, y + h);
  ctx.lineTo(x + half + 6, y + h);
  ctx.closePath();
  ctx.fill();
}

function drawPage(ctx: CanvasRenderingContext2D, x: number, y: number, image: HTMLImageElement | null) {
  const { width: w, height: h, fold } = BRICK;
  ctx.save();
  ctx.beginPath();
  ctx.moveTo(x, y);
  ctx.lineTo(x + w - fold, y);
  ctx.lineTo(x + w, y + fold);
  ctx.lineTo(x + w, y + h);
  ctx.lineTo(x, y + h);
  ctx.closePath();
  ctx.fillStyle = '#ffffff';
  ctx.fill();
  ctx.clip();
  if (image && image.complete && image.naturalWidth > 0) ctx.drawImage(image, x, y, w, h);
  ctx.restore();
  ctx.strokeStyle = 'rgba(0,0,0,0.25)';
  ctx.strokeRect(x + 0.5, y + 0.5, w - 1, h - 1);
  ctx.fillStyle = '#d9d9d9';
  ctx.beginPath();
  ctx.moveTo(x + w - fold, y);
  ctx.lineTo(x + w - fold, y + fold);
  ctx.lineTo(x + w, y + fold);
  ctx.closePath();
  ctx.fill();
}

/** The hidden brick game: a modal overlay with one canvas; it changes nothing in the workbench. */
export default function BrickGame({ origin, onClose }: { origin: DOMRect | null; onClose: () => void }) {
  const { t } = useTranslation();
  const images = useBrickImages();
  const canvas = useRef<HTMLCanvasElement>(null);
  const decoded = useRef<Map<string, HTMLImageElement>>(new Map());
  const reduced = typeof window.matchMedia === 'function' && window.matchMedia('(prefers-reduced-motion: reduce)').matches;
  const game = useRef<GameState>(newGame(0, readBest(localStorage.getItem(BEST_SCORE_KEY)), reduced || !origin ? 'ready' : 'intro'));
  const [hud, setHud] = useState({ score: 0, best: game.current.best, lives: game.current.lives, phase: game.current.phase, effects: '' as string });
  const [captured, setCaptured] = useState(false);
  const imagesRef = useRef(images);
  imagesRef.current = images;

  // The bricks follow the images as they arrive.
  useEffect(() => {
    const count = images.length;
    for (const brick of game.current.bricks) brick.image = count > 0 ? (brick.row * 13 + brick.col) % count : -1;
    for (const image of images) {
      if (image.url && !decoded.current.has(image.url)) {
        const element = new Image();
        element.src = image.url;
        decoded.current.set(image.url, element);
      }
    }
  }, [images]);

  useEffect(() => {
    const element = canvas.current!;
    const ctx = element.getContext('2d')!;
    const keys = new Set<string>();
    let frame = 0;
    let last = performance.now();
    const started = last;
    let acc = 0;
    let view = { scale: 1, ox: 0, oy: 0 };

    const resize = () => {
      const ratio = Math.min(2, window.devicePixelRatio || 1);
      const rect = element.getBoundingClientRect();
      element.width = Math.round(rect.width * ratio);
      element.height = Math.round(rect.height * ratio);
      const scale = Math.min(rect.width / FIELD.width, rect.height / FIELD.height);
      view = { scale, ox: (rect.width - FIELD.width * scale) / 2, oy: (rect.height - FIELD.height * scale) / 2 };
      ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
    };
    resize();
    window.addEventListener('resize', resize);

    const toField = (clientX: number) => {
      const rect = element.getBoundingClientRect();
      return (clientX - rect.left - view.ox) / view.scale;
    };
    const onMove = (event: PointerEvent) => {
      const g = game.current;
      if (document.pointerLockElement === element) movePaddleTo(g, (g.reverse ? FIELD.width - g.paddleX : g.paddleX) + event.movementX / view.scale);
      else movePaddleTo(g, toField(event.clientX));
    };
    const act = () => {
      const g = game.current;
      if (g.phase === 'intro') return;
      serve(g);
    };
    const onClick = () => {
      if (document.pointerLockElement !== element) element.requestPointerLock?.()?.catch?.(() => undefined);
      act();
    };
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key === 'Escape') {
        event.preventDefault();
        event.stopPropagation();
        if (document.pointerLockElement === element) document.exitPointerLock();
        else onClose();
        return;
      }
      if (event.key === 'ArrowLeft' || event.key === 'ArrowRight') {
        keys.add(event.key);
        event.preventDefault();
      }
      if (event.key === ' ' || event.key === 'Enter') {
        event.preventDefault();
        act();
      }
    };
    const onKeyUp = (event: KeyboardEvent) => keys.delete(event.key);
    const onLock = () => setCaptured(document.pointerLockElement === element);
    element.addEventListener('pointermove', onMove);
    element.addEventListener('click', onClick);
    window.addEventListener('keydown', onKeyDown, true);
    window.addEventListener('keyup', onKeyUp);
    document.addEventListener('pointerlockchange', onLock);

    const draw = (now: number) => {
      const g = game.current;
      const rect = element.getBoundingClientRect();
      ctx.clearRect(0, 0, rect.width, rect.height);
      ctx.save();
      ctx.translate(view.ox, view.oy);
      ctx.scale(view.scale, view.scale);
      ctx.fillStyle = '#1b1f27';
      ctx.fillRect(0, 0, FIELD.width, FIELD.height);
      const introAt = now - started;
      const list = imagesRef.current;
      for (const brick of g.bricks) {
        if (!brick.alive) continue;
        let alpha = 1;
        let drop = 0;
        if (g.phase === 'intro') {
          const p = Math.max(0, Math.min(1, (introAt - brickAppearMs(brick.row, brick.col)) / 300));
          alpha = p;
          drop = (1 - p) * -14;
        }
        if (alpha <= 0) continue;
        ctx.globalAlpha = alpha;
        const url = brick.image >= 0 ? list[brick.image]?.url : null;
        drawPage(ctx, brick.x, brick.y + drop, url ? (decoded.current.get(url) ?? null) : null);
      }
      ctx.globalAlpha = 1;
      for (const d of g.drops) {
        ctx.fillStyle = BAD_DROPS.has(d.kind) ? '#d9534f' : '#5cb85c';
        ctx.beginPath();
        if (BAD_DROPS.has(d.kind)) {
          const cx = d.x + DROP.width / 2;
          const cy = d.y + DROP.height / 2;
          for (let i = 0; i < 6; i++) ctx.lineTo(cx + Math.cos((i * Math.PI) / 3) * 15, cy + Math.sin((i * Math.PI) / 3) * 10);
        } else ctx.roundRect(d.x, d.y, DROP.width, DROP.height, 8);
        ctx.fill();
      }
      const width = paddleWidth(g);
      let px = g.paddleX - width / 2;
      let py = PADDLE.top;
      if (g.phase === 'intro' && origin) {
        // The mark flies from its place in the rail to the paddle.
        const k = introEase(Math.min(1, introAt / FLIGHT_MS));
        const from = { x: (origin.left - rect.left - view.ox) / view.scale, y: (origin.top - rect.top - view.oy) / view.scale };
        px = from.x + (px - from.x) * k;
        py = from.y + (py - from.y) * k;
      }
      drawMark(ctx, px, py, width, PADDLE.height);
      ctx.fillStyle = '#ffffff';
      const balls = g.phase === 'playing' ? g.balls : g.phase === 'intro' ? [] : [{ x: g.paddleX, y: PADDLE.top - BALL.radius }];
      for (const b of balls) {
        ctx.beginPath();
        ctx.arc(b.x, b.y, BALL.radius, 0, Math.PI * 2);
        ctx.fill();
      }
      ctx.restore();
    };

    const loop = (now: number) => {
      frame = requestAnimationFrame(loop);
      const g = game.current;
      const dt = Math.min(MAX_FRAME, (now - last) / 1000);
      last = now;
      if (document.hidden) return;
      if (g.phase === 'intro' && now - started >= INTRO_MS) g.phase = 'ready';
      acc += dt;
      const held = (keys.has('ArrowRight') ? 1 : 0) - (keys.has('ArrowLeft') ? 1 : 0);
      const before = g.phase;
      while (acc >= STEP) {
        step(g, STEP, held);
        acc -= STEP;
      }
      if (g.phase !== before && (g.phase === 'lost' || g.phase === 'won') && g.best > readBest(localStorage.getItem(BEST_SCORE_KEY))) {
        localStorage.setItem(BEST_SCORE_KEY, String(g.best));
      }
      draw(now);
      const effects = [
        g.paddleEffect && [g.paddleEffect.kind === 'wide' ? 'wide' : 'narrow', g.paddleEffect.left, g.paddleEffect.kind === 'shrink'],
        g.ballEffect && [g.ballEffect.kind, g.ballEffect.left, g.ballEffect.kind === 'fast'],
        g.reverse && ['reversed', g.reverse.left, true],
      ]
        .filter(Boolean)
        .map((e) => `${(e as [string, number, boolean])[0]}:${Math.max(1, Math.ceil((e as [string, number, boolean])[1]))}:${(e as [string, number, boolean])[2] ? 'bad' : 'good'}`)
        .join(',');
      setHud((h) =>
        h.score === g.score && h.best === g.best && h.lives === g.lives && h.phase === g.phase && h.effects === effects
          ? h
          : { score: g.score, best: g.best, lives: g.lives, phase: g.phase, effects },
      );
    };
    frame = requestAnimationFrame(loop);
    return () => {
      cancelAnimationFrame(frame);
      window.removeEventListener('resize', resize);
      element.removeEventListener('pointermove', onMove);
      element.removeEventListener('click', onClick);
      window.removeEventListener('keydown', onKeyDown, true);
      window.removeEventListener('keyup', onKeyUp);
      document.removeEventListener('pointerlockchange', onLock);
      if (document.pointerLockElement === element) document.exitPointerLock();
    };
  }, [onClose, origin]);

  const effectLabel: Record<string, string> = {
    wide: t('brickGame.effect.wide', 'Wide'),
    narrow: t('brickGame.effect.narrow', 'Narrow'),
    slow: t('brickGame.effect.slow', 'Slow'),
    fast: t('brickGame.effect.fast', 'Fast'),
    reversed: t('brickGame.effect.reversed', 'Reversed'),
  };
  const banner =
    hud.phase === 'ready'
      ? [t('brickGame.ready', 'Ready'), t('brickGame.readyHint', 'Click or press Space to serve')]
      : hud.phase === 'won'
        ? [t('brickGame.won', 'All clear'), t('brickGame.wonHint', 'Click or press Space to play again')]
        : hud.phase === 'lost'
          ? [t('brickGame.lost', 'Out of balls'), t('brickGame.lostHint', 'Click or press Space to try again')]
          : null;

  return createPortal(
    <div className="brick-game" role="dialog" aria-modal="true" aria-label={t('brickGame.label', 'Hidden game')} data-testid="brick-game" data-phase={hud.phase}>
      <div className="brick-game__hud">
        <span>{t('brickGame.score', 'Score')}: <b data-testid="brick-game-score">{hud.score}</b></span>
        <span>{t('brickGame.best', 'Best')}: <b>{hud.best}</b></span>
        <span>{t('brickGame.balls', 'Balls')}: <b>{hud.lives}</b></span>
        {hud.effects.split(',').filter(Boolean).map((e) => {
          const [kind, seconds, tone] = e.split(':');
          return (
            <span key={kind} className={`brick-game__effect brick-game__effect--${tone}`}>
              {t('brickGame.effectTimer', '{{label}} {{seconds}}s', { label: effectLabel[kind], seconds })}
            </span>
          );
        })}
        <button type="button" className="brick-game__close" aria-label={t('brickGame.close', 'Close game')} onClick={onClose}>
          ×
        </button>
      </div>
      <canvas
        ref={canvas}
        className="brick-game__canvas"
        data-testid="brick-game-canvas"
        data-bricks={images.map((i) => i.key).join(',')}
        data-brick-images-ready={images.filter((i) => i.url).length}
      />
      {banner && (
        <div className="brick-game__banner">
          <strong>{banner[0]}</strong>
          <span>{banner[1]}</span>
        </div>
      )}
      <p className="brick-game__hint">
        {captured
          ? t('brickGame.hintCaptured', 'Pointer captured. Esc releases it, then Esc again to get back to work.')
          : t('brickGame.hint', 'Move with the pointer or the arrow keys. Click to capture the pointer, Esc to get back to work.')}
      </p>
    </div>,
    document.body,
  );
}
