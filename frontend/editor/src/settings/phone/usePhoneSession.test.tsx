import { renderHook, waitFor } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import * as phoneApi from './phoneApi';
import { usePhoneSession } from './usePhoneSession';

const messages = { missing: 'missing', expired: 'expired', notFound: 'not found', failed: 'failed' };

describe('the phone pages check their session once', () => {
  it.each([
    ['a valid session', { ok: true, valid: true }, { state: 'valid' }],
    ['a session the server no longer keeps open', { ok: true, valid: false }, { state: 'invalid', message: 'expired' }],
    ['an unknown session', { ok: false, valid: false }, { state: 'invalid', message: 'not found' }],
    ['no answer at all', new Error('offline'), { state: 'invalid', message: 'failed' }],
  ])('%s', async (_name, answer, expected) => {
    const validate = vi.spyOn(phoneApi, 'validateSession');
    if (answer instanceof Error) {
      validate.mockRejectedValue(answer);
      vi.spyOn(console, 'error').mockImplementation(() => undefined);
    } else validate.mockResolvedValue(answer);
    const { result } = renderHook(() => usePhoneSession('0f0e0d0c-0b0a-4908-8706-050403020100', messages));
    expect(result.current).toEqual({ state: 'checking' });
    await waitFor(() => expect(result.current).toEqual(expected));
    expect(validate).toHaveBeenCalledTimes(1);
  });

  it('without a session in the address the page is invalid at once and asks nothing', () => {
    const validate = vi.spyOn(phoneApi, 'validateSession');
    const { result } = renderHook(() => usePhoneSession(null, messages));
    expect(result.current).toEqual({ state: 'invalid', message: 'missing' });
    expect(validate).not.toHaveBeenCalled();
  });
});
