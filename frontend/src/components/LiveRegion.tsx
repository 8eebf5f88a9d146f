import type { ComponentProps } from "react";
import { cn } from "@/lib/utils";

// Stays in the page while it has nothing to say, so that what it says later is announced (a
// region that appears with its text is often not); empty, it takes no room.
export function LiveRegion({ className, ...props }: ComponentProps<"div"> & { role: "status" | "alert" }) {
  return <div className={cn("empty:absolute", className)} {...props} />;
}
