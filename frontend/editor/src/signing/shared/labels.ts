// Translated labels of statuses and badges.
import type { TFunction } from 'i18next';
import type { Badge, ItemStatus, ParticipantStatus } from './sessionModel';

export function itemStatusLabel(t: TFunction, status: ItemStatus): string {
  switch (status) {
    case 'expired':
      return t('sharedSign.status.expired', 'Access expired');
    case 'finalized':
      return t('sharedSign.status.finalized', 'Finalized');
    case 'needsYou':
      return t('sharedSign.status.needsYou', 'Needs your signature');
    case 'declined':
      return t('sharedSign.status.declined', 'Declined');
    case 'closed':
      return t('sharedSign.status.closed', 'Closed');
    case 'signed':
      return t('sharedSign.status.signed', 'Signed');
    case 'ready':
      return t('sharedSign.status.ready', 'Ready to finalize');
    default:
      return t('sharedSign.status.awaiting', 'Awaiting signatures');
  }
}

export function participantStatusLabel(t: TFunction, status: ParticipantStatus): string {
  switch (status) {
    case 'SIGNED':
      return t('sharedSign.participant.signed', 'Signed');
    case 'DECLINED':
      return t('sharedSign.participant.declined', 'Declined');
    case 'VIEWED':
      return t('sharedSign.participant.viewed', 'Viewed');
    case 'NOTIFIED':
      return t('sharedSign.participant.notified', 'Notified');
    default:
      return t('sharedSign.participant.pending', 'Pending');
  }
}

export function badgeLabel(t: TFunction, badge: Badge): string {
  switch (badge.label) {
    case 'progress':
      return t('sharedSign.status.progress', '{{signedCount}}/{{totalCount}} signatures', { ...badge.values });
    case 'submitted':
      return t('sharedSign.status.submitted', 'Submitted · awaiting finalization');
    case 'viewed':
      return t('sharedSign.participant.viewed', 'Viewed');
    case 'pending':
      return t('sharedSign.participant.pending', 'Pending');
    default:
      return itemStatusLabel(t, badge.label);
  }
}
