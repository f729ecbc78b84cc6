import type { ReactNode } from 'react';

/**
 * A named place in the provider tree or the frame whose real component another subsystem supplies.
 * It renders its children unchanged (or nothing, for leaf seams) until that component replaces it.
 */
export function seam(name: string) {
  function Seam({ children }: { children?: ReactNode }) {
    return <>{children ?? null}</>;
  }
  Seam.displayName = name;
  return Seam;
}
