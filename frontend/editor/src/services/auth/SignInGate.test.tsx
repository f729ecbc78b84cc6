import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { FakeShell, withFakeHttp, type FakeHttpService } from '../../test/fakeShell';
import { setShellTransport } from '../../desktop/bridge/transport';
import { setTrainingServiceOriginForTests } from './trainingConfig';
import { resetSessionForTests } from './session';
import { SignInGate } from './SignInGate';

let stored: string | null;
let bodies: Array<{ path: string; body: unknown }>;

function start(service: FakeHttpService) {
  bodies = [];
  const shell = withFakeHttp(new FakeShell(), (request) => {
    const path = request.url.split('/training/api/v1/')[1];
    bodies.push({ path, body: request.body ? JSON.parse(request.body) : null });
    return service(request);
  }).install();
  shell
    .on('get_auth_token', () => stored)
    .on('save_auth_token', ({ token }) => void (stored = String(token)))
    .on('clear_auth_token', () => void (stored = null))
    .on('get_desktop_os', () => 'linux');
  render(
    <SignInGate>
      <main data-testid="workbench" />
    </SignInGate>,
  );
}

const type = (label: string, value: string) => fireEvent.change(screen.getByLabelText(label), { target: { value } });
const button = (name: string) => screen.getByRole('button', { name }) as HTMLButtonElement;

beforeEach(() => {
  resetSessionForTests();
  setTrainingServiceOriginForTests('https://training.example');
  stored = null;
});
afterEach(() => setShellTransport(null));

describe('the sign-in gate', () => {
  it('shows sign-in without a session and opens the app after signing in', async () => {
    start(({ url }) =>
      url.endsWith('auth-login.php')
        ? { status: 200, body: '{"token":"tok"}' }
        : { status: 200, body: '{"user":{"id":1,"email":"a@b.c","full_name":"A"}}' },
    );
    await screen.findByRole('heading', { name: 'Sign in' });
    expect(button('Sign in').disabled).toBe(true);
    type('Email address', 'a@b.c');
    type('Password', 'pw');
    fireEvent.click(button('Sign in'));
    await screen.findByTestId('workbench');
    expect(stored).toBe('tok');
  });

  it('offers to resend the confirmation mail when the account is not confirmed yet', async () => {
    start(({ url }) =>
      url.endsWith('auth-login.php')
        ? { status: 403, body: '{"error":{"code":"verify_email","message":"Confirm your email first."}}' }
        : { status: 200, body: '{}' },
    );
    await screen.findByRole('heading', { name: 'Sign in' });
    type('Email address', ' a@b.c ');
    type('Password', 'pw');
    fireEvent.click(button('Sign in'));
    expect((await screen.findByRole('alert')).textContent).toBe('Confirm your email first.');
    fireEvent.click(button('Send the confirmation email again'));
    expect((await screen.findByRole('status')).textContent).toBe('We sent a new confirmation link to a@b.c.');
    expect(bodies.at(-1)).toEqual({ path: 'auth-resend.php', body: { email: 'a@b.c' } });
  });

  it('registers only with a full form, then asks to check the mail', async () => {
    start(() => ({ status: 200, body: '{}' }));
    fireEvent.click(await screen.findByRole('button', { name: 'Create an account' }));
    type('Full name', ' Ada ');
    type('Email address', 'ada@example.org');
    type('Password (at least 8 characters)', '1234567');
    fireEvent.click(screen.getByLabelText('I agree to the Terms and Conditions and have read the Privacy Policy.'));
    expect(button('Create account').disabled).toBe(true);
    expect(screen.getByLabelText('Password (at least 8 characters)').getAttribute('aria-invalid')).toBe('true');
    type('Password (at least 8 characters)', '12345678');
    expect(button('Create account').disabled).toBe(false);
    fireEvent.click(button('Create account'));
    await screen.findByRole('heading', { name: 'Check your email' });
    expect(bodies.at(-1)).toEqual({
      path: 'auth-register.php',
      body: { full_name: 'Ada', email: 'ada@example.org', password: '12345678', agree_terms: true, newsletter_opt_in: false },
    });
    fireEvent.click(button('Send the email again'));
    await waitFor(() => expect(button('Sent again').disabled).toBe(true));
  });

  it('sends a reset link and replaces the form by the notice', async () => {
    start(() => ({ status: 200, body: '{}' }));
    fireEvent.click(await screen.findByRole('button', { name: 'Forgot password' }));
    type('Email address', ' ada@example.org');
    fireEvent.click(button('Send reset link'));
    expect((await screen.findByRole('status')).textContent).toBe(
      'If an account uses ada@example.org, a reset link is on its way. The link opens in your browser.',
    );
    expect(screen.queryByLabelText('Email address')).toBeNull();
  });

  it('shows the terms screen for pending terms and opens the app after accepting', async () => {
    stored = 'tok';
    let accepted = false;
    start(({ url }) => {
      if (url.endsWith('terms-accept.php')) {
        accepted = true;
        return { status: 200, body: '{}' };
      }
      return accepted ? { status: 200, body: '{"user":null}' } : { status: 403, body: '{"error":{"code":"terms_required"}}' };
    });
    fireEvent.click(await screen.findByRole('button', { name: 'I accept' }));
    await screen.findByTestId('workbench');
  });
});
