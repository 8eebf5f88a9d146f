import AxeBuilder from "@axe-core/playwright";
import type { Page } from "playwright-core";
import { expect } from "vitest";

const wcag22aa = ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa", "wcag22aa"];

// The screen as it stands, checked by axe against WCAG 2.2 A and AA. Serious and critical
// violations fail, each with its rule, where it is and how to mend it; lesser ones are left to
// review by hand.
export async function expectNoSeriousViolations(page: Page, label: string): Promise<void> {
  const { violations } = await new AxeBuilder({ page }).withTags(wcag22aa).analyze();
  const serious = violations
    .filter((v) => v.impact === "serious" || v.impact === "critical")
    .map((v) => [`${v.id} (${v.impact}): ${v.help} ${v.helpUrl}`, ...v.nodes.map((n) => `  at ${n.target.join(" ")}`)].join("\n"));
  expect(serious, `axe on ${label}`).toEqual([]);
}
