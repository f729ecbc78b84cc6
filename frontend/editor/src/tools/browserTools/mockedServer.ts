// Test set-up of tool tests whose requests go through the platform's own fetch to a mocked processing server.
import { afterAll, afterEach, beforeAll, beforeEach, vi } from 'vitest';
import type { RequestHandler } from 'msw';
import { setupServer } from 'msw/node';
import { Blob as NodeBlob, File as NodeFile } from 'node:buffer';

// The page's stand-ins for files and forms would be turned into text on the way, so the platform's are used.
const NodeFormData = (await new Response(new URLSearchParams('a=1')).formData()).constructor;

/** A mocked server for the test file's lifetime, its handlers reset after each test. */
export function useMockedServer(onUnhandledRequest: 'bypass' | 'error', ...handlers: RequestHandler[]) {
  const server = setupServer(...handlers);
  beforeAll(() => server.listen({ onUnhandledRequest }));
  afterAll(() => server.close());
  beforeEach(() => {
    vi.stubGlobal('Blob', NodeBlob);
    vi.stubGlobal('File', NodeFile);
    vi.stubGlobal('FormData', NodeFormData);
  });
  afterEach(() => server.resetHandlers());
  return server;
}
