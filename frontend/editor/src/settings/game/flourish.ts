/** The flourish on the brand mark: a pointer stroke that winds at least once around the mark's centre. */
export function windingTurns(points: readonly { x: number; y: number }[], centre: { x: number; y: number }): number {
  let total = 0;
  for (let i = 1; i < points.length; i++) {
    const a = Math.atan2(points[i - 1].y - centre.y, points[i - 1].x - centre.x);
    const b = Math.atan2(points[i].y - centre.y, points[i].x - centre.x);
    let d = b - a;
    if (d > Math.PI) d -= 2 * Math.PI;
    if (d < -Math.PI) d += 2 * Math.PI;
    total += d;
  }
  return Math.abs(total) / (2 * Math.PI);
}
