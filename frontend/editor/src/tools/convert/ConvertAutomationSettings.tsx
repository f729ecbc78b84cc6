// The convert settings as an automation step edits them: every pair, with the server's availability.
import { usePreferences } from '../../app/preferences/PreferencesProvider';
import { useEndpointsAvailability } from '../../workbench/toolRegistry/endpointQueries';
import { withSource, withTarget, type ConvertParameters } from './convertParameters';
import ConvertSettings from './ConvertSettings';
import { ENDPOINT_PATHS, keptTarget } from './convertTable';

export interface ConvertAutomationSettingsProps {
  parameters: ConvertParameters;
  onParameterChange: <K extends keyof ConvertParameters>(key: K, value: ConvertParameters[K]) => void;
  disabled?: boolean;
}

export default function ConvertAutomationSettings({ parameters, onParameterChange, disabled }: ConvertAutomationSettingsProps) {
  const { preferences } = usePreferences();
  const availability = useEndpointsAvailability(Object.keys(ENDPOINT_PATHS));
  const replace = (next: ConvertParameters) => {
    for (const key of Object.keys(next) as (keyof ConvertParameters)[]) {
      if (next[key] !== parameters[key]) onParameterChange(key, next[key]);
    }
  };
  return (
    <ConvertSettings
      parameters={parameters}
      onChange={replace}
      onSourceChange={(from) => replace(withSource(parameters, from, keptTarget))}
      onTargetChange={(to) => replace(withTarget(parameters, to))}
      isEnabled={(name) => availability.data?.[name]?.enabled !== false}
      hideUnavailable={preferences.hideUnavailableConversions}
      officeDefault={false}
      signatureWarning={null}
      disabled={disabled}
    />
  );
}
