import type { ComponentProps } from "react";
import { cn } from "@/lib/utils";

// The screen's heading. A change of route puts the focus here, so that the keyboard and a screen
// reader start at the new screen (it can take the focus, though Tab does not stop on it).
export function PageHeading({ className, ...props }: ComponentProps<"h1">) {
  return <h1 tabIndex={-1} data-page-heading className={cn("text-xl font-semibold", className)} {...props} />;
}
