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

// A service-mode branch chosen before service mode was locked again is no longer on offer.
export function branchOnOffer(branch: string, unlocked: boolean): string {
  return offeredBranches(unlocked).some((b) => b.value === branch) ? branch : mainBranch;
}
