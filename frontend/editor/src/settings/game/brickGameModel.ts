// The hidden brick game's rules: field, bricks, paddle, balls, drops and effects, apart from drawing.

export const FIELD = { width: 800, height: 560 };
export const COLS = 13;
export const ROWS = 3;
export const BRICK_COUNT = COLS * ROWS;
export const BRICK = { width: 49, height: 68, gapX: 6, gapY: 8, top: 64, fold: 12 };
export const PADDLE = { width: 132, height: 16, top: 512, speed: 620 };
export const BALL = { radius: 7, startSpeed: 340, speedStep: 4, maxSpeed: 560, maxBalls: 6 };
export const DROP = { width: 30, height: 20, speed: 145, chance: 0.24, goodScore: 25 };
export const EFFECT_SECONDS = 12;
export const START_LIVES = 3;
export const STEP = 1 / 240;
export const MAX_FRAME = 1 / 15;
export const BEST_SCORE_KEY = 'vantorel.easterEgg.best';

export type Phase = 'intro' | 'ready' | 'playing' | 'lost' | 'won';
export type DropKind = 'wide' | 'slow' | 'multi' | 'life' | 'shrink' | 'fast' | 'reverse';
export const BAD_DROPS: ReadonlySet<DropKind> = new Set(['shrink', 'fast', 'reverse']);

export interface Brick {
  x: number;
  y: number;
  row: number;
  col: number;
  image: number;
  alive: boolean;
}
export interface Ball {
  x: number;
  y: number;
  vx: number;
  vy: number;
}
export interface Drop {
  x: number;
  y: number;
  kind: DropKind;
}
export interface Effect {
  kind: DropKind;
  left: number;
}

export interface GameState {
  phase: Phase;
  bricks: Brick[];
  balls: Ball[];
  drops: Drop[];
  paddleX: number;
  speed: number;
  score: number;
  best: number;
  lives: number;
  paddleEffect: Effect | null;
  ballEffect: Effect | null;
  reverse: Effect | null;
}

/** The 39 bricks, centred across, with their image number (row × 13 + column) modulo the images there are. */
export function layoutBricks(imageCount: number): Brick[] {
  const total = COLS * BRICK.width + (COLS - 1) * BRICK.gapX;
  const left = (FIELD.width - total) / 2;
  const bricks: Brick[] = [];
  for (let row = 0; row < ROWS; row++) {
    for (let col = 0; col < COLS; col++) {
      bricks.push({
        x: left + col * (BRICK.width + BRICK.gapX),
        y: BRICK.top + row * (BRICK.height + BRICK.gapY),
        row,
        col,
        image: imageCount > 0 ? (row * COLS + col) % imageCount : -1,
        alive: true,
      });
    }
  }
  return bricks;
}

export const brickScore = (row: number) => 10 * (3 - row);

/** When a brick shows up in the intro: 400 + 70 × column + 90 × row ms. */
export const brickAppearMs = (row: number, col: number) => 400 + 70 * col + 90 * row;

/** The intro's overshooting ease of the brand mark's flight. */
export const introEase = (t: number) => 1 + 2.22 * (t - 1) ** 3 + 1.22 * (t - 1) ** 2;

/**
 * Which pages become bricks: page 1 of every file, then page 2 of every file, and so on (at most 39 pages of one
 * file), skipping repeats, until 39 are taken. Answers [file index, page number] pairs.
 */
export function brickPages(pageCounts: readonly number[], limit = BRICK_COUNT): [number, number][] {
  const pages: [number, number][] = [];
  const longest = Math.min(Math.max(0, ...pageCounts), BRICK_COUNT);
  for (let page = 1; page <= longest && pages.length < limit; page++) {
    for (let file = 0; file < pageCounts.length && pages.length < limit; file++) {
      if (page <= Math.min(pageCounts[file], BRICK_COUNT)) pages.push([file, page]);
    }
  }
  return pages;
}

export function dropKind(r: number): DropKind {
  if (r < 0.2) return 'wide';
  if (r < 0.4) return 'slow';
  if (r < 0.56) return 'multi';
  if (r < 0.65) return 'life';
  if (r < 0.79) return 'shrink';
  if (r < 0.92) return 'fast';
  return 'reverse';
}

export function readBest(stored: string | null): number {
  const value = Number(stored);
  return Number.isInteger(value) && value > 0 ? value : 0;
}

export function paddleWidth(state: GameState): number {
  const kind = state.paddleEffect?.kind;
  return PADDLE.width * (kind === 'wide' ? 1.55 : kind === 'shrink' ? 0.62 : 1);
}

export function ballSpeed(state: GameState): number {
  const kind = state.ballEffect?.kind;
  return state.speed * (kind === 'slow' ? 0.62 : kind === 'fast' ? 1.4 : 1);
}

export function newGame(imageCount: number, best: number, phase: Phase = 'ready'): GameState {
  return {
    phase,
    bricks: layoutBricks(imageCount),
    balls: [],
    drops: [],
    paddleX: FIELD.width / 2,
    speed: BALL.startSpeed,
    score: 0,
    best,
    lives: START_LIVES,
    paddleEffect: null,
    ballEffect: null,
    reverse: null,
  };
}

function clampPaddle(state: GameState) {
  const half = paddleWidth(state) / 2;
  state.paddleX = Math.min(FIELD.width - half, Math.max(half, state.paddleX));
}

/** Moves the paddle's centre to x (mirrored while "reverse" is on), always inside the field. */
export function movePaddleTo(state: GameState, x: number) {
  state.paddleX = state.reverse ? FIELD.width - x : x;
  clampPaddle(state);
}

export function serve(state: GameState, random: () => number = Math.random) {
  if (state.phase === 'lost' || state.phase === 'won') {
    const fresh = newGame(state.bricks.length ? Math.max(0, ...state.bricks.map((b) => b.image)) + 1 : 0, state.best);
    Object.assign(state, fresh);
    return;
  }
  if (state.phase !== 'ready') return;
  const angle = -Math.PI / 2 + (random() * 2 - 1) * 0.35;
  const speed = ballSpeed(state);
  state.balls = [{ x: state.paddleX, y: PADDLE.top - BALL.radius, vx: Math.cos(angle) * speed, vy: Math.sin(angle) * speed }];
  state.phase = 'playing';
}

/** Catching a drop: good ones score 25; effects last 12 s, one paddle effect and one ball effect at a time. */
export function catchDrop(state: GameState, kind: DropKind) {
  if (!BAD_DROPS.has(kind)) state.score += DROP.goodScore;
  switch (kind) {
    case 'wide':
    case 'shrink':
      state.paddleEffect = { kind, left: EFFECT_SECONDS };
      clampPaddle(state);
      break;
    case 'slow':
    case 'fast':
      setBallEffect(state, { kind, left: EFFECT_SECONDS });
      break;
    case 'reverse':
      state.reverse = { kind, left: EFFECT_SECONDS };
      break;
    case 'life':
      state.lives += 1;
      break;
    case 'multi': {
      const extra: Ball[] = [];
      for (const ball of state.balls) {
        for (const turn of [-0.45, 0.45]) {
          if (state.balls.length + extra.length >= BALL.maxBalls) break;
          const c = Math.cos(turn);
          const s = Math.sin(turn);
          extra.push({ x: ball.x, y: ball.y, vx: ball.vx * c - ball.vy * s, vy: ball.vx * s + ball.vy * c });
        }
      }
      state.balls.push(...extra);
      break;
    }
  }
}

function rescaleBalls(state: GameState, from: number) {
  const to = ballSpeed(state);
  if (from <= 0) return;
  for (const b of state.balls) {
    b.vx *= to / from;
    b.vy *= to / from;
  }
}

function setBallEffect(state: GameState, effect: Effect | null) {
  const before = ballSpeed(state);
  state.ballEffect = effect;
  rescaleBalls(state, before);
}

function endGame(state: GameState, phase: 'lost' | 'won') {
  state.phase = phase;
  if (state.score > state.best) state.best = state.score;
}

/** One physics step of `dt` seconds; `held` is the arrow direction (−1, 0, 1). */
export function step(state: GameState, dt: number, held: number, random: () => number = Math.random) {
  if (held !== 0) {
    state.paddleX += (state.reverse ? -held : held) * PADDLE.speed * dt;
    clampPaddle(state);
  }
  if (state.phase !== 'playing') return;
  for (const key of ['paddleEffect', 'reverse'] as const) {
    const effect = state[key];
    if (effect && (effect.left -= dt) <= 0) state[key] = null;
  }
  if (state.ballEffect && (state.ballEffect.left -= dt) <= 0) setBallEffect(state, null);
  const width = paddleWidth(state);
  const paddleLeft = state.paddleX - width / 2;

  for (const drop of state.drops) drop.y += DROP.speed * dt;
  state.drops = state.drops.filter((drop) => {
    const caught = drop.y + DROP.height >= PADDLE.top && drop.y <= PADDLE.top + PADDLE.height && drop.x + DROP.width >= paddleLeft && drop.x <= paddleLeft + width;
    if (caught) catchDrop(state, drop.kind);
    return !caught && drop.y < FIELD.height;
  });

  const r = BALL.radius;
  for (const ball of state.balls) {
    ball.x += ball.vx * dt;
    ball.y += ball.vy * dt;
    if (ball.x < r) (ball.x = r), (ball.vx = Math.abs(ball.vx));
    if (ball.x > FIELD.width - r) (ball.x = FIELD.width - r), (ball.vx = -Math.abs(ball.vx));
    if (ball.y < r) (ball.y = r), (ball.vy = Math.abs(ball.vy));
    // The paddle, only while the ball comes down.
    if (ball.vy > 0 && ball.y + r >= PADDLE.top && ball.y - r <= PADDLE.top + PADDLE.height && ball.x >= paddleLeft - r && ball.x <= paddleLeft + width + r) {
      const hit = Math.max(-1, Math.min(1, (ball.x - state.paddleX) / (width / 2)));
      const angle = -Math.PI / 2 + 1.05 * hit;
      const speed = Math.hypot(ball.vx, ball.vy);
      ball.vx = Math.cos(angle) * speed;
      ball.vy = Math.min(Math.sin(angle) * speed, -0.32 * speed);
      ball.y = PADDLE.top - r;
    }
    // At most one brick per step.
    for (const brick of state.bricks) {
      if (!brick.alive) continue;
      const nx = Math.max(brick.x, Math.min(ball.x, brick.x + BRICK.width));
      const ny = Math.max(brick.y, Math.min(ball.y, brick.y + BRICK.height));
      if ((ball.x - nx) ** 2 + (ball.y - ny) ** 2 > r * r) continue;
      const overlapX = Math.min(ball.x + r - brick.x, brick.x + BRICK.width - (ball.x - r));
      const overlapY = Math.min(ball.y + r - brick.y, brick.y + BRICK.height - (ball.y - r));
      if (overlapX < overlapY) {
        ball.x += ball.x < brick.x + BRICK.width / 2 ? -overlapX : overlapX;
        ball.vx = -ball.vx;
      } else {
        ball.y += ball.y < brick.y + BRICK.height / 2 ? -overlapY : overlapY;
        ball.vy = -ball.vy;
      }
      brick.alive = false;
      state.score += brickScore(brick.row);
      const before = ballSpeed(state);
      state.speed = Math.min(BALL.maxSpeed, state.speed + BALL.speedStep);
      rescaleBalls(state, before);
      if (random() < DROP.chance) {
        state.drops.push({ x: brick.x + (BRICK.width - DROP.width) / 2, y: brick.y + BRICK.height, kind: dropKind(random()) });
      }
      break;
    }
  }
  state.balls = state.balls.filter((ball) => ball.y - r <= FIELD.height);
  if (state.bricks.every((b) => !b.alive)) return endGame(state, 'won');
  if (state.balls.length === 0) {
    state.lives -= 1;
    if (state.lives <= 0) return endGame(state, 'lost');
    state.drops = [];
    state.paddleEffect = null;
    state.ballEffect = null;
    state.reverse = null;
    state.phase = 'ready';
  }
}

// The gesture that opens the game lives apart, so the rail that watches for it does not load the game's rules.
export { windingTurns } from './flourish';
