import { useEffect, useState, useSyncExternalStore, type KeyboardEvent } from 'react';
import { Button, Group, Modal, PasswordInput, Stack, Text } from '@mantine/core';
import { useTranslation } from 'react-i18next';
import { showToast } from '../../app/toast';
import { passwordErrorMessage } from '../../services/http/errorMessages';
import type { VantorelFileStub } from '../fileIdentity';
import { UnlockError } from './unlockFile';
import type { UnlockQueue } from './unlockQueue';

export interface EncryptedUnlockDialogProps {
  queue: UnlockQueue;
  getStub(id: string): VantorelFileStub | undefined;
  unlock(id: string, password: string): Promise<unknown>;
}

/** Asks for the password of each locked file in turn; the password lives only in this dialog's field. */
export function EncryptedUnlockDialog({ queue, getStub, unlock }: EncryptedUnlockDialogProps) {
  const { t } = useTranslation();
  const { current, queue: waiting } = useSyncExternalStore(queue.subscribe, queue.getSnapshot, queue.getSnapshot);
  const [password, setPassword] = useState('');
  // The error belongs to the file it was made for.
  const [errorFor, setErrorFor] = useState<{ id: string | null; text: string } | null>(null);
  const error = errorFor && errorFor.id === current ? errorFor.text : null;
  const setError = (text: string | null, id: string | null = current) => setErrorFor(text === null ? null : { id, text });
  const [processing, setProcessing] = useState(false);

  // A new file clears what was typed for the previous one.
  useEffect(() => {
    setPassword('');
    setErrorFor((previous) => (previous && previous.id === current ? previous : null));
  }, [current]);

  const nameOf = (id: string) => getStub(id)?.name;
  const fileName = current ? nameOf(current) : undefined;
  const blank = password.trim() === '';

  const errorText = (failure: unknown) => {
    if (failure instanceof UnlockError) {
      return failure.key === 'missingFile'
        ? t('encryptedPdfUnlock.missingFile', 'The selected file is no longer available.')
        : t('encryptedPdfUnlock.emptyResponse', 'Password removal did not produce a file.');
    }
    return passwordErrorMessage(
      failure,
      t('encryptedPdfUnlock.incorrectPassword', 'Incorrect password'),
      t('removePassword.error.failed', 'An error occurred while removing the password from the PDF.'),
    );
  };

  const successToast = (body: string) =>
    showToast({
      alertType: 'success',
      title: t('encryptedPdfUnlock.successTitle', 'Password removed'),
      body,
      expandable: false,
      isPersistentPopup: false,
    });

  /** The trimmed password when an unlock may start (processing is then on), else null. */
  const begin = (): string | null => {
    if (!current || processing) return null;
    const trimmed = password.trim();
    if (!trimmed) {
      setError(t('encryptedPdfUnlock.required', 'Enter the password to continue.'));
      return null;
    }
    setProcessing(true);
    setError(null);
    return trimmed;
  };

  const unlockOne = async () => {
    const trimmed = begin();
    if (!trimmed || !current) return;
    const id = current;
    try {
      await unlock(id, trimmed);
      successToast(
        fileName
          ? t('encryptedPdfUnlock.successBodyWithName', 'Removed password from {{fileName}}', { fileName })
          : t('encryptedPdfUnlock.successBody', 'Password removed successfully.'),
      );
      queue.unlocked(id);
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setProcessing(false);
    }
  };

  const unlockAll = async () => {
    const trimmed = begin();
    if (!trimmed || !current) return;
    const ids = [current, ...waiting];
    const failed: string[] = [];
    let unlocked = 0;
    for (const id of ids) {
      try {
        await unlock(id, trimmed);
        unlocked += 1;
      } catch {
        failed.push(id);
      }
    }
    if (unlocked > 0) {
      successToast(
        t('encryptedPdfUnlock.unlockAllSuccess', { count: unlocked, defaultValue: 'Unlocked {{count}} file(s).' }),
      );
    }
    const names = failed.map((id) => nameOf(id) ?? id).join(', ');
    if (failed.length > 0) {
      setError(t('encryptedPdfUnlock.unlockAllPartialFail', 'Wrong password for: {{names}}', { names }), failed[0]);
    }
    queue.settleAll(failed);
    setProcessing(false);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Enter' && !processing && !blank) {
      event.preventDefault();
      void unlockOne();
    }
  };

  return (
    <Modal
      opened={current !== null}
      onClose={() => {
        if (!processing) queue.skip();
      }}
      centered
      size="md"
      zIndex={1100}
      closeOnClickOutside={!processing}
      closeOnEscape={!processing}
      withCloseButton={!processing}
      title={t('encryptedPdfUnlock.title', 'Remove password to continue')}
      data-testid="encrypted-unlock-dialog"
    >
      <Stack gap="sm">
        {fileName && (
          <Text fw={600} className="ph-no-capture" data-testid="encrypted-unlock-file">
            {fileName}
          </Text>
        )}
        <Text size="sm">
          {t(
            'encryptedPdfUnlock.description',
            'This PDF is password protected. Enter the password so you can continue working with it.',
          )}
        </Text>
        <PasswordInput
          data-autofocus
          label={t('encryptedPdfUnlock.password.label', 'PDF password')}
          placeholder={t('encryptedPdfUnlock.password.placeholder', 'Enter the PDF password')}
          value={password}
          disabled={processing}
          autoComplete="off"
          onChange={(event) => setPassword(event.currentTarget.value)}
          onKeyDown={onKeyDown}
          data-testid="encrypted-unlock-password"
        />
        {error && (
          <Text size="sm" c="red" role="alert" data-testid="encrypted-unlock-error">
            {error}
          </Text>
        )}
        <Group justify="space-between" mt="sm">
          <Button variant="subtle" disabled={processing} onClick={() => queue.skip()} data-testid="encrypted-unlock-skip">
            {t('encryptedPdfUnlock.skip', 'Skip for now')}
          </Button>
          <Group gap="xs">
            {waiting.length > 0 && (
              <Button
                variant="light"
                disabled={blank}
                loading={processing}
                onClick={() => void unlockAll()}
                data-testid="encrypted-unlock-all"
              >
                {t('encryptedPdfUnlock.unlockAll', { count: waiting.length + 1, defaultValue: 'Use for all ({{count}})' })}
              </Button>
            )}
            <Button disabled={blank} loading={processing} onClick={() => void unlockOne()} data-testid="encrypted-unlock-submit">
              {t('encryptedPdfUnlock.unlock', 'Unlock & Continue')}
            </Button>
          </Group>
        </Group>
      </Stack>
    </Modal>
  );
}
