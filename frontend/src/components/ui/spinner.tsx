import { Loader2Icon, RefreshCwIcon } from "lucide-react";
import type { ComponentProps } from "react";
import { cn } from "@/lib/utils";

// Turns once per second.
const turning = "animate-[spin_1s_linear_infinite]";

// Decoration (hidden, as every icon without a name) unless given a label: inside a button it leaves
// the button's name as it is.
export function Spinner({ className, label, ...props }: ComponentProps<"svg"> & { label?: string }) {
  const named = label ? { role: "img", "aria-label": label } : {};
  return <Loader2Icon {...named} className={cn("size-4", turning, className)} {...props} />;
}

export function RefreshIcon({ spinning, className, ...props }: ComponentProps<"svg"> & { spinning: boolean }) {
  return <RefreshCwIcon className={cn("size-4", spinning && turning, className)} {...props} />;
}
