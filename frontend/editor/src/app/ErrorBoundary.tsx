import { Component, type ErrorInfo, type ReactNode } from 'react';
import { Button, Stack, Text } from '@mantine/core';
import { useTranslation } from 'react-i18next';

export type ErrorFallback = (error: Error, retry: () => void) => ReactNode;

interface Props {
  children: ReactNode;
  fallback?: ErrorFallback;
}

interface State {
  error: Error | null;
}

function hasStoredToken(): boolean {
  try {
    return window.localStorage.getItem('vantorel_jwt') !== null;
  } catch {
    return false;
  }
}

/** A framed report of a rendering error for the log. */
export function describeRenderError(error: Error, info: ErrorInfo): string {
  const { href, pathname, hash, search } = window.location;
  return [
    '==================== Render error ====================',
    `Name: ${error.name}`,
    `Message: ${error.message}`,
    `Stack: ${error.stack ?? '(none)'}`,
    `Component stack: ${info.componentStack ?? '(none)'}`,
    `URL: ${href}`,
    `Path: ${pathname}  Hash: ${hash}  Query: ${search}`,
    `Time: ${new Date().toISOString()}`,
    `User agent: ${navigator.userAgent}`,
    `Stored session token present: ${hasStoredToken()}`,
    '======================================================',
  ].join('\n');
}

function DefaultFallback({ retry }: { retry: () => void }) {
  const { t } = useTranslation();
  return (
    <Stack align="center" justify="center" h="100%" mih="50vh" role="alert">
      <Text size="lg" fw={600}>
        {t('errorBoundary.title', 'Something went wrong')}
      </Text>
      <Button variant="default" onClick={retry}>
        {t('errorBoundary.tryAgain', 'Try Again')}
      </Button>
    </Stack>
  );
}

export class ErrorBoundary extends Component<Props, State> {
  state: State = { error: null };

  static getDerivedStateFromError(error: Error): State {
    return { error };
  }

  componentDidCatch(error: Error, info: ErrorInfo): void {
    console.error(describeRenderError(error, info));
  }

  private retry = () => this.setState({ error: null });

  render() {
    const { error } = this.state;
    if (!error) return this.props.children;
    return this.props.fallback ? this.props.fallback(error, this.retry) : <DefaultFallback retry={this.retry} />;
  }
}
