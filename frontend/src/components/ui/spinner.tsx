import { Loader2Icon, RefreshCwIcon } from "lucide-react";
import type { ComponentProps } from "react";
import { cn } from "@/lib/utils";

// Turns once per second.
const turning = "animate-[spin_1s_linear_infinite]";

export function Spinner({ className, ...props }: ComponentProps<"svg">) {
  return <Loader2Icon role="status" aria-label="Loading" className={cn("size-4", turning, className)} {...props} />;
}

export function RefreshIcon({ spinning, className, ...props }: ComponentProps<"svg"> & { spinning: boolean }) {
  return <RefreshCwIcon className={cn("size-4", spinning && turning, className)} {...props} />;
}
