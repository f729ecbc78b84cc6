import { StrictMode, type ReactNode } from 'react';
import { act, fireEvent, render, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { AttachmentListEntry } from './attachmentItems';
import AttachmentManagerPanel from './AttachmentManagerPanel';

// The panel over one selected PDF; every listing it asks for waits until the test answers it.
const pdf = new File(['%PDF-1.7'], 'report.pdf', { type: 'application/pdf', lastModified: 1 });
const listings = vi.hoisted(() => [] as Array<{ answer: (list: AttachmentListEntry[]) => void }>);
vi.mock('./attachmentClient', async (importOriginal) => ({
  ...(await importOriginal<object>()),
  listAttachments: () => new Promise<AttachmentListEntry[]>((answer) => listings.push({ answer })),
}));
vi.mock('../shared/useBaseTool', () => ({ useBaseTool: () => ({ selectedFiles: [pdf], operation: {} }) }));
vi.mock('../shared/createToolFlow', () => ({ createToolFlow: ({ steps }: { steps: Array<{ content: ReactNode }> }) => <>{steps.map((s) => s.content)}</> }));
vi.mock('../../documents', async (importOriginal) => ({
  ...(await importOriginal<object>()),
  useFileManagement: () => ({ addFiles: async () => [] }),
  useFileSelection: () => ({ setSelectedFiles: () => undefined }),
}));

const kinds = () => screen.queryAllByTestId('attachment-item').map((e) => `${e.dataset.name}:${e.dataset.kind}`);
const answer = (i: number) => act(async () => listings[i].answer([]));

/** Opens the panel so that it asks for the document's listing twice (a development build runs each effect twice). */
async function openTwiceListed() {
  listings.length = 0;
  render(
    <StrictMode>
      <AttachmentManagerPanel />
    </StrictMode>,
  );
  await act(async () => undefined);
  expect(listings).toHaveLength(2);
}

describe('attachment manager listing', () => {
  beforeEach(() => vi.spyOn(console, 'error').mockImplementation(() => undefined));

  it('an earlier listing that answers late leaves the files staged meanwhile, and the refusal, in place', async () => {
    await openTwiceListed();
    await answer(1);
    await screen.findByTestId('attachments-empty');
    fireEvent.change(screen.getByTestId('attachments-input'), { target: { files: [new File(['1'], 'notes.txt'), new File(['2'], 'NOTES.TXT')] } });
    expect(kinds()).toEqual(['notes.txt:staged']);
    expect(screen.getByTestId('attachments-error').textContent).toBe("Attachment with name 'NOTES.TXT' already exists.");
    await answer(0);
    expect(kinds()).toEqual(['notes.txt:staged']);
    expect(screen.getByTestId('attachments-error')).toBeTruthy();
  });

  it('the panel says it is loading until the newest listing has answered', async () => {
    await openTwiceListed();
    await answer(0);
    expect(screen.queryByTestId('attachments-empty')).toBeNull();
    expect(screen.getByTestId('attachment-manager').getAttribute('aria-busy')).toBe('true');
    await answer(1);
    expect(screen.getByTestId('attachments-empty')).toBeTruthy();
  });
});
