// @vitest-environment node
import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { bundledPackages, noticesText } from './frontendLicenses';

describe('the bundled package list', () => {
  const packages = bundledPackages();
  const names = packages.map((p) => p.entry.moduleName);

  it('holds every runtime dependency with its installed version and what they pull in, but no build tools', () => {
    const own = JSON.parse(readFileSync(new URL('../package.json', import.meta.url), 'utf8')) as { dependencies: Record<string, string>; devDependencies: Record<string, string> };
    for (const [name, version] of Object.entries(own.dependencies)) {
      expect(packages.find((p) => p.entry.moduleName === name)?.entry.moduleVersion, name).toBe(version);
    }
    // react-dom brings the scheduler along.
    expect(names).toContain('scheduler');
    for (const tool of ['vite', 'vitest', 'typescript', 'jsdom']) expect(names).not.toContain(tool);
    expect(names).toEqual([...names].sort((a, b) => (a ?? '').localeCompare(b ?? '')));
  });

  it('writes each package with its licence text into the notice file', () => {
    const text = noticesText(packages.filter((p) => p.entry.moduleName === 'react'));
    expect(text).toMatch(/^react \d+\.\d+\.\d+/m);
    expect(text).toContain('MIT License');
  });
});
