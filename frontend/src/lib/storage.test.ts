import { afterEach, describe, expect, it, vi } from "vitest";
import { remember, remembered } from "./storage";

afterEach(() => vi.restoreAllMocks());

describe("remembered choices", () => {
  it("are read back as stored", () => {
    expect(remembered("fixdesk.test")).toBeNull();
    remember("fixdesk.test", "on");
    expect(remembered("fixdesk.test")).toBe("on");
  });

  it("are forgotten quietly when storage refuses", () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new Error("storage is off");
    });
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("storage is off");
    });
    expect(() => remember("fixdesk.test", "on")).not.toThrow();
    expect(remembered("fixdesk.test")).toBeNull();
  });
});
