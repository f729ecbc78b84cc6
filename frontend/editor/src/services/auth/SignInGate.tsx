import { seam } from '../../app/seam';

/** Shows the sign-in screens until an account session exists. Seam: account sign-in replaces it. */
export const SignInGate = seam('SignInGate');
