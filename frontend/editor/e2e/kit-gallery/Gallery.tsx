import { useState, type ReactNode } from 'react';
import {
  ActionIcon,
  Avatar,
  Banner,
  Button,
  Checkbox,
  Chip,
  Dropdown,
  EmptyState,
  FormField,
  Icon,
  IconBadge,
  iconNames,
  Logo,
  Modal,
  NavSurface,
  ObscuredOverlay,
  PanelHeader,
  ProgressBar,
  SegmentedControl,
  Select,
  StatusBadge,
  Surface,
  Tabs,
  TextInput,
  Tooltip,
  Wordmark,
} from '../../src/app/kit';

const accents = ['default', 'neutral', 'danger', 'success', 'warning', 'premium'] as const;
const variants = ['primary', 'secondary', 'tertiary', 'quiet'] as const;

function Section({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className="gallery-section" data-section={title}>
      <h3 style={{ margin: '0 0 .5rem', fontSize: '.8rem', textTransform: 'uppercase', color: 'var(--c-text-muted)' }}>{title}</h3>
      <div style={{ display: 'flex', flexWrap: 'wrap', gap: '.6rem', alignItems: 'center' }}>{children}</div>
    </section>
  );
}

export function Gallery() {
  const [seg, setSeg] = useState('pages');
  const [tab, setTab] = useState('recent');
  const [modalOpen, setModalOpen] = useState(false);
  const [checked, setChecked] = useState(true);
  return (
    <main data-testid="gallery" style={{ display: 'grid', gap: '1.1rem', padding: '1.25rem', maxWidth: 1180 }}>
      <Section title="Logo">
        <Logo />
        <Logo orientation="vertical" />
        <Logo variant="iconOnly" />
        <Wordmark muted />
      </Section>
      <Section title="Buttons">
        {variants.map((variant) => (
          <Button key={variant} variant={variant} text={`${variant[0].toUpperCase()}${variant.slice(1)}`} />
        ))}
        {accents.map((accent) => (
          <Button key={accent} accent={accent} variant="primary" text={accent} size="md" />
        ))}
        <Button size="lg" variant="secondary" leftSection={<Icon name="download" size={18} />} text="Download" />
        <Button size="xl" fat text="Fat button" />
        <Button text="Disabled" disabled />
        <Button text="Saving" loading />
        <Button loading variant="secondary" />
        <Button leftSection={<Icon name="plus" size={18} />} aria-label="Add" shape="circle" size="md" />
        <ActionIcon aria-label="Settings">
          <Icon name="settings" size={20} />
        </ActionIcon>
        <ActionIcon aria-label="Delete" variant="secondary" accent="danger">
          <Icon name="trash" size={20} />
        </ActionIcon>
      </Section>
      <Section title="Icons">
        {iconNames('line').slice(0, 24).map((name) => (
          <Icon key={name} name={name} size={22} />
        ))}
      </Section>
      <Section title="Product glyphs">
        {iconNames('glyph').map((name) => (
          <span key={name} title={name}>
            <Icon name={name} size={22} />
          </span>
        ))}
      </Section>
      <Section title="Brand marks">
        {iconNames('brand').map((name) => (
          <span key={name} title={name}>
            <Icon name={name} size={24} />
          </span>
        ))}
        <Icon name="googledrive" size={24} colorless />
        <span data-testid="missing-icon">
          <Icon name="not-a-real-icon" size={24} />
        </span>
      </Section>
      <Section title="Banners">
        <div style={{ display: 'grid', gap: '.5rem', width: '100%', gridTemplateColumns: 'repeat(2, 1fr)' }}>
          <Banner title="A new version is ready" description="Restart to update." action={<Button size="sm" text="Restart" />} onDismiss={() => {}} />
          <Banner tone="success" title="Signed" description="The signature is valid." />
          <Banner tone="warning" title="Server offline" description="Tools that need the server are unavailable." onDismiss={() => {}} />
          <Banner tone="danger" title="Could not save" description="The disk is full." />
        </div>
      </Section>
      <Section title="Badges and status">
        {(['neutral', 'info', 'success', 'warning', 'danger', 'premium'] as const).map((tone) => (
          <StatusBadge key={tone} tone={tone} label={tone} />
        ))}
        <StatusBadge tone="success" label="Pill" showDot={false} />
        <StatusBadge tone="danger" label="Small pill" showDot={false} size="sm" />
        {(['blue', 'green', 'red', 'amber', 'violet'] as const).map((accent) => (
          <IconBadge key={accent} accent={accent} icon="file-pdf" />
        ))}
        <Avatar name="Ada Mary Lovelace" />
        <Avatar name="grace" tone="green" size="lg" onClick={() => {}} />
        <Avatar name="" tone="gray" />
        <Avatar src="/no-such-picture.png" name="Broken Picture" tone="violet" size="xl" />
      </Section>
      <Section title="Form">
        <div style={{ display: 'grid', gridTemplateColumns: 'repeat(3, 1fr)', gap: '1rem', width: '100%' }}>
          <FormField label="File name" helperText="Without the extension" required info="Used for the download">
            <TextInput placeholder="report" leadingIcon={<Icon name="file" size={16} />} />
          </FormField>
          <FormField label="Password" error="At least 8 characters">
            <TextInput type="password" defaultValue="abc" />
          </FormField>
          <FormField label="Quality">
            <Select options={['Low', 'Medium', 'High']} defaultValue="Medium" />
          </FormField>
          <FormField label="Disabled">
            <TextInput inputSize="sm" disabled value="read only" readOnly />
          </FormField>
          <Checkbox label="Keep bookmarks" description="Copy the outline to the result" checked={checked} onChange={(e) => setChecked(e.target.checked)} />
          <Checkbox label="Some pages" indeterminate readOnly />
        </div>
      </Section>
      <Section title="Chips, segments and tabs">
        <Chip label="report.pdf" onRemove={() => {}} />
        <Chip label="Clickable" onClick={() => {}} accent="success" showDot />
        <Chip label="Primary" variant="primary" />
        <Chip label="Add tag" dashed leadingIcon={<Icon name="plus" size={12} />} onClick={() => {}} />
        <Chip label="Loading" loading size="sm" />
        <SegmentedControl
          aria-label="Mode"
          value={seg}
          onChange={setSeg}
          options={[
            { label: 'Pages', value: 'pages' },
            { label: 'Files', value: 'files' },
            { label: 'Off', value: 'off', disabled: true },
          ]}
        />
        <SegmentedControl aria-label="Size" size="xs" variant="pill" value="a" onChange={() => {}} options={[{ label: 'XS', value: 'a' }, { label: 'pill', value: 'b' }]} />
        <Tabs
          aria-label="Lists"
          activeKey={tab}
          onChange={setTab}
          items={[
            { key: 'recent', label: 'Recent', dotColor: 'var(--p-green-500)' },
            { key: 'starred', label: 'Starred' },
            { key: 'shared', label: 'Shared', disabled: true },
          ]}
        />
        <Tabs aria-label="Underline" variant="underline" activeKey="a" onChange={() => {}} items={[{ key: 'a', label: 'Viewer' }, { key: 'b', label: 'Pages' }]} />
      </Section>
      <Section title="Progress">
        <div style={{ display: 'grid', gap: '.5rem', width: 420 }}>
          <ProgressBar value={0.5} thresholded label="Half" />
          <ProgressBar value={0.85} thresholded label="Amber" />
          <ProgressBar value={0.97} thresholded label="Red" />
          <ProgressBar value={1.4} height={10} label="Clamped" />
        </div>
      </Section>
      <Section title="Surfaces and menus">
        <Surface raised style={{ width: 300 }}>
          <PanelHeader icon="adjustments" title="Settings" onClose={() => {}} />
          <div style={{ padding: '.75rem' }}>
            <ObscuredOverlay obscured message="Sign in to use this" buttonText="Sign in" onButtonClick={() => {}}>
              <div style={{ height: 70, display: 'grid', placeItems: 'center' }}>Hidden content</div>
            </ObscuredOverlay>
          </div>
        </Surface>
        <NavSurface style={{ padding: '.5rem', display: 'grid', gap: '.25rem', borderRadius: 8 }}>
          <Button variant="tertiary" leftSection={<Icon name="home" size={18} />} text="Home" justify="start" />
          <Button variant="quiet" leftSection={<Icon name="folder" size={18} />} text="Files" justify="start" />
        </NavSurface>
        <Surface style={{ width: 260 }}>
          <EmptyState eyebrow="Files" title="Nothing here yet" description="Drop PDFs to start." icon="file-plus" size="compact" actions={<Button text="Upload" size="sm" />} />
        </Surface>
        <div style={{ display: 'grid', gap: '.5rem' }}>
          <Dropdown.Root>
            <Dropdown.Trigger>
              <Button variant="secondary" rightSection={<Icon name="chevron-down" size={16} />} text="Actions" />
            </Dropdown.Trigger>
            <Dropdown.Menu autoFocus label="File actions" width={200}>
              <Dropdown.Item leading={<Icon name="eye" size={16} />}>Open</Dropdown.Item>
              <Dropdown.Item leading={<Icon name="edit" size={16} />} active>
                Rename
              </Dropdown.Item>
              <Dropdown.Item leading={<Icon name="share" size={16} />} disabled>
                Share
              </Dropdown.Item>
              <Dropdown.Divider />
              <Dropdown.Item leading={<Icon name="trash" size={16} />} trailing="Del">
                Delete
              </Dropdown.Item>
            </Dropdown.Menu>
          </Dropdown.Root>
          <Tooltip content="Opens the dialog">
            <Button text="Open dialog" onClick={() => setModalOpen(true)} />
          </Tooltip>
        </div>
      </Section>
      <Modal
        open={modalOpen}
        onClose={() => setModalOpen(false)}
        onBack={() => {}}
        title="Rename file"
        subtitle="The new name is used for downloads."
        footer={
          <>
            <Button variant="secondary" text="Cancel" onClick={() => setModalOpen(false)} />
            <Button text="Save" onClick={() => setModalOpen(false)} />
          </>
        }
      >
        <FormField label="Name">
          <TextInput defaultValue="quarterly-report" />
        </FormField>
      </Modal>
    </main>
  );
}
