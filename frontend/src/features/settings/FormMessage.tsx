import { LiveRegion } from "@/components/LiveRegion";
import { failureMessage } from "@/lib/text";

// A form's outcome under its button: the core's error, else what was done.
export function FormMessage({ id, error, done }: { id: string; error: unknown; done: string }) {
  return (
    <>
      <LiveRegion role="alert">
        {error != null && (
          <p id={id} className="text-sm text-destructive">
            {failureMessage(error)}
          </p>
        )}
      </LiveRegion>
      <LiveRegion role="status">{done && <p className="text-sm text-muted-foreground">{done}</p>}</LiveRegion>
    </>
  );
}
