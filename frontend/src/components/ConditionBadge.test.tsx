import { render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { ConditionBadge } from "./ConditionBadge";

describe("condition badge", () => {
  it.each([
    ["online_idle", "Online", ["bg-success-soft/15", "text-success"]],
    ["busy", "Busy", ["bg-warning-soft/15", "text-warning"]],
    ["unreachable", "Unreachable", ["bg-destructive-soft/15", "text-destructive"]],
    ["unknown", "Unknown", ["bg-muted", "text-muted-foreground"]],
    ["", "Unknown", ["bg-muted", "text-muted-foreground"]],
    ["rebooting", "Unknown", ["bg-muted", "text-muted-foreground"]],
    ["toString", "Unknown", ["bg-muted", "text-muted-foreground"]],
  ])("shows %j as %j in its colours, without a visible border", (condition, label, classes) => {
    render(<ConditionBadge condition={condition} />);
    const badge = screen.getByText(label);
    expect(badge).toHaveClass(...classes, "border-transparent");
    expect(badge).not.toHaveClass("border-border", "text-foreground");
  });
});
