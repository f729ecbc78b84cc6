// @vitest-environment node
import { describe, expect, it } from 'vitest';
import {
  BALL,
  brickPages,
  catchDrop,
  dropKind,
  layoutBricks,
  newGame,
  PADDLE,
  paddleWidth,
  readBest,
  step,
  windingTurns,
} from './brickGameModel';

describe('the hidden game', () => {
  it('takes page 1 of every file, then page 2, and so on, up to 39 bricks', () => {
    expect(brickPages([])).toEqual([]);
    const pages = brickPages([1, 20, 20]);
    expect(pages).toHaveLength(39);
    expect(pages.slice(0, 5)).toEqual([[0, 1], [1, 1], [2, 1], [1, 2], [2, 2]]);
    expect(pages.at(-1)).toEqual([2, 19]);
    expect(brickPages([100])).toHaveLength(39);
  });

  it('lays out 39 bricks centred, images cycling, blank without images', () => {
    const bricks = layoutBricks(3);
    expect(bricks).toHaveLength(39);
    expect(bricks[0].x).toBeCloseTo(45.5);
    expect(bricks[12].x + 49).toBeCloseTo(800 - 45.5);
    expect(bricks.slice(0, 4).map((b) => b.image)).toEqual([0, 1, 2, 0]);
    expect(layoutBricks(0).every((b) => b.image === -1)).toBe(true);
  });

  it.each([
    [0, 'wide'], [0.19, 'wide'], [0.2, 'slow'], [0.4, 'multi'], [0.56, 'life'], [0.65, 'shrink'], [0.79, 'fast'], [0.92, 'reverse'], [0.999, 'reverse'],
  ] as const)('a drop from r=%s is %s', (r, kind) => {
    expect(dropKind(r)).toBe(kind);
  });

  it('replaces the wide paddle by the shrunk one and scores good drops only', () => {
    const game = newGame(1, 0);
    catchDrop(game, 'wide');
    expect(game.score).toBe(25);
    catchDrop(game, 'shrink');
    expect(game.score).toBe(25);
    expect(paddleWidth(game)).toBeCloseTo(0.62 * 132);
    expect(game.paddleEffect?.left).toBe(12);
    catchDrop(game, 'life');
    expect([game.lives, game.score]).toEqual([4, 50]);
  });

  it('splits every ball in three with "multi", never past six', () => {
    const game = newGame(1, 0);
    game.balls = [{ x: 400, y: 300, vx: 0, vy: -340 }];
    catchDrop(game, 'multi');
    expect(game.balls).toHaveLength(3);
    catchDrop(game, 'multi');
    expect(game.balls).toHaveLength(BALL.maxBalls);
  });

  it('scores a top-row brick 30 and speeds the ball up', () => {
    const game = newGame(1, 0);
    game.phase = 'playing';
    const brick = game.bricks[0];
    game.balls = [{ x: brick.x + 20, y: brick.y + 68 + 6, vx: 0, vy: -340 }];
    step(game, 1 / 240, 0, () => 0.99);
    expect(game.score).toBe(30);
    expect(game.speed).toBe(344);
    expect(brick.alive).toBe(false);
    expect(game.balls[0].vy).toBeGreaterThan(0);
  });

  it('loses a life when the last ball falls out, and the game at the last life', () => {
    const game = newGame(1, 0);
    game.phase = 'playing';
    game.lives = 2;
    game.balls = [{ x: 10, y: 600, vx: 0, vy: 300 }];
    step(game, 1 / 240, 0);
    expect([game.phase, game.lives]).toEqual(['ready', 1]);
    game.phase = 'playing';
    game.score = 70;
    game.balls = [{ x: 10, y: 600, vx: 0, vy: 300 }];
    step(game, 1 / 240, 0);
    expect([game.phase, game.best]).toEqual(['lost', 70]);
  });

  it('sends the ball off the paddle by where it hit', () => {
    const game = newGame(1, 0);
    game.phase = 'playing';
    game.paddleX = 400;
    game.balls = [{ x: 400 + 66, y: PADDLE.top - 6, vx: 0, vy: 340 }];
    step(game, 1 / 240, 0);
    const [ball] = game.balls;
    expect(Math.atan2(ball.vy, ball.vx)).toBeCloseTo(-Math.PI / 2 + 1.05, 2);
  });

  it('reads only a positive whole best score', () => {
    expect([readBest('120'), readBest('-3'), readBest('1.5'), readBest('x'), readBest(null)]).toEqual([120, 0, 0, 0, 0]);
  });

  it('counts a flourish as a stroke winding once around the mark', () => {
    const circle = Array.from({ length: 25 }, (_, i) => ({ x: Math.cos((i / 24) * 2 * Math.PI), y: Math.sin((i / 24) * 2 * Math.PI) }));
    expect(windingTurns(circle, { x: 0, y: 0 })).toBeCloseTo(1);
    expect(windingTurns([{ x: 1, y: 0 }, { x: 0, y: 1 }, { x: 1, y: 0 }], { x: 0, y: 0 })).toBeCloseTo(0);
  });
});
