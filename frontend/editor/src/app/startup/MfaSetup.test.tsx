import { describe, expect, it, vi } from 'vitest';
import { render, screen, waitFor } from '@testing-library/react';

vi.mock('../../services/account/accountService', async (importOriginal) => {
  const actual = await importOriginal<typeof import('../../services/account/accountService')>();
  return {
    ...actual,
    accountService: {
      ...actual.accountService,
      requestMfaSetup: vi.fn(async () => ({ otpauthUri: 'otpauth://totp/Ludrin:ada?secret=JBSWY3DPEHPK3PXP', secret: 'JBSWY3DPEHPK3PXP' })),
      cancelMfaSetup: vi.fn(async () => undefined),
    },
  };
});

import { MfaSetup } from './StartupRequirements';

describe('second-factor setup slide', () => {
  it('shows a scannable code of the setup address beside the setup key', async () => {
    render(<MfaSetup onDone={() => undefined} />);
    const code = await screen.findByTestId('qr-code');
    expect(code.getAttribute('data-value')).toBe('otpauth://totp/Ludrin:ada?secret=JBSWY3DPEHPK3PXP');
    await waitFor(() => expect(code.querySelector('img')?.getAttribute('src')).toMatch(/^data:image\/svg\+xml/));
    expect(screen.getByDisplayValue('JBSWY3DPEHPK3PXP')).toBeTruthy();
  });
});
