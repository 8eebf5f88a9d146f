import type { Device } from "@/bridge/types";
import { OperationPanel, useOperation } from "@/features/operations";
import { isOperationActive } from "@/lib/operation";
import { LiveRegion } from "@/components/LiveRegion";
import { AdminPasswordNotice } from "@/features/settings";
import { failureMessage } from "@/lib/text";
import { ActionButtons } from "./ActionButtons";
import { HostKeyAlert } from "./HostKeyAlert";
import { LogBundleLines } from "./LogBundleLines";
import { ReconnectAlert } from "./ReconnectAlert";
import type { StartFlow } from "./useStartFlow";
import type { LogBundle } from "./useLogBundle";
import type { ReconnectLoop } from "./useReconnectLoop";
import { VersionBox } from "./VersionBox";

interface Props {
  device: Device;
  deviceKey: string;
  flow: StartFlow;
  bundle: LogBundle;
  reconnect: ReconnectLoop;
  panelVisible: boolean;
}

export function OverviewTab({ device, deviceKey, flow, bundle, reconnect, panelVisible }: Props) {
  const operation = useOperation(deviceKey);
  const ready = device.connected && !isOperationActive(operation);
  const { hostKeyChange } = reconnect;
  const newKeyExpected = operation?.kind === "recover" && operation.factoryReset;
  return (
    <div className="mt-2 flex flex-col gap-4">
      <VersionBox device={device} deviceKey={deviceKey} />
      <ActionButtons
        ready={ready}
        starting={flow.starting}
        downloading={bundle.running}
        onDownload={bundle.download}
        onRecover={() => flow.setRecoverOpen(true)}
        onReboot={flow.openReboot}
        recoverRef={flow.openers.recover}
        rebootRef={flow.openers.reboot}
      />
      {!device.connected && <AdminPasswordNotice onSet={reconnect.retryNow} />}
      {!device.connected && !hostKeyChange && <ReconnectAlert loop={reconnect} />}
      {!device.connected && hostKeyChange && (
        <HostKeyAlert
          deviceKey={deviceKey}
          change={hostKeyChange}
          newKeyExpected={newKeyExpected}
          onForgotten={reconnect.retryNow}
        />
      )}
      <LiveRegion role="alert">
        {flow.startError && (
          <p className="text-sm text-destructive">Could not start: {failureMessage(flow.startError)}</p>
        )}
      </LiveRegion>
      <LogBundleLines bundle={bundle} />
      <OperationPanel deviceKey={deviceKey} visible={panelVisible} />
    </div>
  );
}
