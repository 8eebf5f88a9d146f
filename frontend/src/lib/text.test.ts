import { describe, expect, it } from "vitest";
import { failureMessage, failureText, joinedOrDash, orDash, withoutErrorPrefix } from "./text";

describe("shown values", () => {
  it.each([
    ["", "—"],
    [undefined, "—"],
    [null, "—"],
    ["VF-1", "VF-1"],
  ])("shows %j as %j", (value, shown) => {
    expect(orDash(value)).toBe(shown);
  });

  it("joins a list with a comma and a blank, and shows an empty one as a dash", () => {
    expect(joinedOrDash(["10.0.0.5", "192.168.1.42"])).toBe("10.0.0.5, 192.168.1.42");
    expect(joinedOrDash([])).toBe("—");
    expect(joinedOrDash(undefined)).toBe("—");
  });
});

describe("failure messages", () => {
  it.each([
    ["Error: device is not connected", "device is not connected"],
    ["Error:device is not connected", "device is not connected"],
    ["Error:   dial 10.0.0.5:22: connection refused", "dial 10.0.0.5:22: connection refused"],
    ["device is not connected", "device is not connected"],
    ["error: lower case stays", "error: lower case stays"],
    ["ssh: Error: only a leading one goes", "ssh: Error: only a leading one goes"],
    ["Error: Error: once", "Error: once"],
  ])("shows %j as %j", (message, shown) => {
    expect(withoutErrorPrefix(message)).toBe(shown);
  });

  it("takes the message of what a call failed with", () => {
    expect(failureMessage(new Error("unknown device"))).toBe("unknown device");
    expect(failureMessage("host unreachable")).toBe("host unreachable");
  });

  it.each([
    [new Error("Error: device is not connected"), "device is not connected"],
    ["Error: host unreachable", "host unreachable"],
    [undefined, ""],
    [null, ""],
  ])("shows the failure %j as %j", (err, shown) => {
    expect(failureText(err)).toBe(shown);
  });
});
