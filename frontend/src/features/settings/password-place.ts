import type { AppSettings } from "@/bridge/types";

// Where the admin password comes from, as a sentence.
export function passwordPlaceText({ adminPasswordPlace, adminPasswordWhere }: AppSettings): string {
  switch (adminPasswordPlace) {
    case "none":
      return "Not set.";
    case "environment":
      return `Taken from ${adminPasswordWhere}, which wins over a password stored here.`;
    default:
      return `Stored in ${adminPasswordWhere}.`;
  }
}
