export interface Branch {
  value: string;
  label: string;
  serviceOnly: boolean;
}

export const branches: readonly Branch[] = [
  { value: "master", label: "Main", serviceOnly: false },
  { value: "rc", label: "RC", serviceOnly: false },
  { value: "test", label: "Test", serviceOnly: true },
  { value: "dev", label: "Dev", serviceOnly: true },
];

export const mainBranch = "master";

export function offeredBranches(unlocked: boolean): readonly Branch[] {
  return branches.filter((b) => unlocked || !b.serviceOnly);
}
