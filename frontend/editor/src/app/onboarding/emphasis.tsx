import { Fragment, type ReactNode } from 'react';

/** Renders a translated text whose only markup is <strong>…</strong>, without interpreting anything else as HTML. */
export function withEmphasis(text: string): ReactNode {
  return text.split(/(<strong>.*?<\/strong>)/g).map((part, i) => {
    const strong = /^<strong>(.*)<\/strong>$/.exec(part);
    return strong ? <strong key={i}>{strong[1]}</strong> : <Fragment key={i}>{part}</Fragment>;
  });
}
