import { useCallback, useRef, useState } from 'react';
import { Button, Group, Modal, Stack, Text } from '@mantine/core';
import { IconAlertTriangle } from '@tabler/icons-react';
import { useTranslation } from 'react-i18next';

interface Pending {
  count: number;
  zipName: string;
  answer(extract: boolean): void;
}

/** The question asked before a large archive is expanded; `confirm` answers true for Extract. */
export function useLargeZipConfirmation() {
  const [pending, setPending] = useState<Pending | null>(null);
  const pendingRef = useRef<Pending | null>(null);

  const confirm = useCallback(
    (count: number, zipName: string) =>
      new Promise<boolean>((resolve) => {
        // A question still open counts as declined.
        pendingRef.current?.answer(false);
        const next: Pending = {
          count,
          zipName,
          answer: (extract) => {
            if (pendingRef.current !== next) return;
            pendingRef.current = null;
            setPending(null);
            resolve(extract);
          },
        };
        pendingRef.current = next;
        setPending(next);
      }),
    [],
  );

  return { pending, confirm };
}

export function LargeZipDialog({ pending }: { pending: Pending | null }) {
  const { t } = useTranslation();
  return (
    <Modal
      opened={pending !== null}
      onClose={() => pending?.answer(false)}
      centered
      title={t('zipWarning.title', 'Large ZIP File')}
      data-testid="large-zip-dialog"
    >
      <Stack gap="sm">
        <Group gap="sm" wrap="nowrap">
          <IconAlertTriangle size={28} color="var(--mantine-color-orange-6)" aria-hidden />
          <Stack gap={2}>
            <Text fw={600} className="ph-no-capture">
              {pending?.zipName}
            </Text>
            <Text size="sm">
              {t('zipWarning.message', 'This ZIP contains {{count}} files. Extract anyway?', { count: pending?.count ?? 0 })}
            </Text>
          </Stack>
        </Group>
        <Group justify="flex-end">
          <Button variant="default" onClick={() => pending?.answer(false)} data-testid="large-zip-cancel">
            {t('zipWarning.cancel', 'Cancel')}
          </Button>
          <Button onClick={() => pending?.answer(true)} data-testid="large-zip-confirm">
            {t('zipWarning.confirm', 'Extract')}
          </Button>
        </Group>
      </Stack>
    </Modal>
  );
}
