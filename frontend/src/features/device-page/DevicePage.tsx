import { Link } from "@tanstack/react-router";
import { Button } from "@/components/ui/button";

// The device page arrives with its own change; until then the frame shows this.
export function DevicePage({ deviceKey }: { deviceKey: string }) {
  return (
    <div className="flex flex-col items-start gap-4">
      <Button variant="outline" asChild>
        <Link to="/">Back to devices</Link>
      </Button>
      <h1 className="text-xl font-semibold">{deviceKey}</h1>
    </div>
  );
}
