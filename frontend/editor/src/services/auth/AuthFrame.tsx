import type { ReactNode } from 'react';
import { Logo } from '../../app/kit';
import './auth.css';

/** The frame of every sign-in screen: the product lock-up above one card. */
export function AuthFrame({ title, lead, children }: { title: string; lead?: ReactNode; children?: ReactNode }) {
  return (
    <div className="tesk-auth">
      <div className="tesk-auth__lockup">
        <Logo orientation="vertical" iconHeight="2.75rem" textHeight="1.1rem" />
      </div>
      <section className="tesk-auth__card" aria-labelledby="tesk-auth-title">
        <h1 className="tesk-auth__title" id="tesk-auth-title">
          {title}
        </h1>
        {lead && <p className="tesk-auth__lead">{lead}</p>}
        {children}
      </section>
    </div>
  );
}

export function AuthNotice({ error, children }: { error?: boolean; children: ReactNode }) {
  return (
    <div
      className={error ? 'tesk-auth__notice tesk-auth__notice--error' : 'tesk-auth__notice'}
      role={error ? 'alert' : 'status'}
    >
      {children}
    </div>
  );
}

export function AuthField({
  label,
  type = 'text',
  value,
  onChange,
  autoComplete,
  invalid,
  name,
}: {
  label: string;
  type?: string;
  value: string;
  onChange: (value: string) => void;
  autoComplete?: string;
  invalid?: boolean;
  name: string;
}) {
  return (
    <label className="tesk-auth__field">
      <span className="tesk-auth__label">{label}</span>
      <input
        className={invalid ? 'tesk-auth__input tesk-auth__input--error' : 'tesk-auth__input'}
        type={type}
        name={name}
        value={value}
        autoComplete={autoComplete}
        aria-invalid={invalid || undefined}
        onChange={(event) => onChange(event.target.value)}
      />
    </label>
  );
}

export function AuthCheckbox({
  label,
  checked,
  onChange,
  name,
}: {
  label: ReactNode;
  checked: boolean;
  onChange: (checked: boolean) => void;
  name: string;
}) {
  return (
    <label className="tesk-auth__check">
      <input type="checkbox" name={name} checked={checked} onChange={(event) => onChange(event.target.checked)} />
      <span>{label}</span>
    </label>
  );
}
