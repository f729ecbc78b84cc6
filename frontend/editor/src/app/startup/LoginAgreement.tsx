import { useEffect, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { Button, Modal } from '../kit';
import { useAppConfig } from '../config/AppConfigProvider';
import { loginEnabled } from '../onboarding/onboardingRules';
import { fetchLoginDisclaimer, signOutToLogin } from './accountApi';
import { serverToken } from '../../services/account/accountService';
import { agreementIdentityKey, disclaimerApplies, type Disclaimer } from './startupRules';

export const AGREEMENT_ACCEPTED_KEY = 'loginAgreementAccepted';

function acceptedIdentity(): string | null {
  try {
    return sessionStorage.getItem(AGREEMENT_ACCEPTED_KEY);
  } catch {
    return null;
  }
}

/** The administrator's Markdown, rendered without raw HTML; links open in a new tab without opener or referrer. */
async function renderMarkdown(content: string): Promise<string> {
  const { default: MarkdownIt } = await import('markdown-it');
  const md = new MarkdownIt({ html: false, linkify: true });
  const defaultLink = md.renderer.rules.link_open ?? ((tokens, idx, options, _env, self) => self.renderToken(tokens, idx, options));
  md.renderer.rules.link_open = (tokens, idx, options, env, self) => {
    tokens[idx].attrSet('target', '_blank');
    tokens[idx].attrSet('rel', 'noopener noreferrer');
    return defaultLink(tokens, idx, options, env, self);
  };
  return md.render(content);
}

/**
 * The administrator's login agreement. While it applies, a modal that only its buttons close stands over the page;
 * accepting is remembered for this identity in this browser session.
 */
export function LoginAgreement({ children }: { children: ReactNode }) {
  const { t, i18n } = useTranslation();
  const { config } = useAppConfig();
  const login = loginEnabled(config);
  const identity = agreementIdentityKey({ loginEnabled: login, serverToken: serverToken() });
  const [disclaimer, setDisclaimer] = useState<Disclaimer | null>(null);
  const [html, setHtml] = useState<string | null>(null);
  const [renderFailed, setRenderFailed] = useState(false);
  const [accepted, setAccepted] = useState(acceptedIdentity);

  useEffect(() => {
    if (!config) return;
    let live = true;
    fetchLoginDisclaimer(i18n.language)
      .then((data) => live && setDisclaimer(data && typeof data === 'object' ? (data as Disclaimer) : null))
      .catch(() => live && setDisclaimer(null));
    return () => {
      live = false;
    };
  }, [config, i18n.language, identity]);

  const applies = disclaimerApplies(disclaimer, login, accepted, identity);
  useEffect(() => {
    if (!applies || !disclaimer?.content) return;
    let live = true;
    setRenderFailed(false);
    renderMarkdown(disclaimer.content)
      .then((out) => live && setHtml(out))
      .catch(() => live && setRenderFailed(true));
    return () => {
      live = false;
    };
  }, [applies, disclaimer?.content]);

  const accept = () => {
    try {
      sessionStorage.setItem(AGREEMENT_ACCEPTED_KEY, identity);
    } catch {
      // remembered for this page only
    }
    setAccepted(identity);
  };
  const decline = () => {
    if (login) signOutToLogin();
    else {
      window.close();
      window.location.reload();
    }
  };

  return (
    <>
      {children}
      {applies && (
        <Modal
          open
          onClose={() => {}}
          title={t('loginAgreementTitle', 'Login Agreement')}
          disableBackdropClose
          disableEscapeClose
          zIndex={9000}
          width="lg"
          footer={
            <>
              <Button variant="quiet" onClick={decline}>{t('loginAgreementDecline', 'Decline')}</Button>
              {renderFailed ? (
                <Button onClick={() => window.location.reload()}>{t('common.retry', 'Retry')}</Button>
              ) : (
                <Button onClick={accept} disabled={html === null}>{t('loginAgreementAccept', 'Accept')}</Button>
              )}
            </>
          }
        >
          {renderFailed ? (
            <p role="alert">{t('loginAgreementLoadFailed', 'The login agreement could not be loaded.')}</p>
          ) : (
            // The renderer escapes any HTML in the administrator's text.
            <div className="login-agreement__content" dangerouslySetInnerHTML={{ __html: html ?? '' }} />
          )}
          <p className="login-agreement__provider">{t('loginAgreementProvider', 'This notice is provided by your administrator, not Ludrin Rivor')}</p>
        </Modal>
      )}
    </>
  );
}
