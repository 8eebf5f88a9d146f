import { Alert, AlertDescription, AlertTitle } from "@/components/ui/alert";
import { Button } from "@/components/ui/button";
import { Spinner } from "@/components/ui/spinner";
import { reconnectSeconds, type ReconnectLoop } from "./useReconnectLoop";

export function ReconnectAlert({ loop }: { loop: ReconnectLoop }) {
  const { attempting, lastError, retryNow } = loop;
  return (
    <Alert>
      <Spinner />
      <AlertTitle>Waiting for the device — reconnecting…</AlertTitle>
      <AlertDescription>
        {lastError && !attempting && (
          <p>
            Last attempt failed: {lastError}. Retrying every {reconnectSeconds} seconds.
          </p>
        )}
        <Button variant="outline" size="sm" className="mt-2" disabled={attempting} onClick={retryNow}>
          {attempting ? "Connecting…" : "Retry now"}
        </Button>
      </AlertDescription>
    </Alert>
  );
}
