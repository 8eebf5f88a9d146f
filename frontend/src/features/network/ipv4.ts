// Four dotted parts, each 250–255, 200–249, 100–199 or one or two digits (so 05 passes, 005 and
// 099 do not).
const part = "(?:25[0-5]|2[0-4]\\d|1\\d\\d|\\d{1,2})";
const dotted = new RegExp(`^${part}(?:\\.${part}){3}$`);

export function isIPv4(text: string): boolean {
  return dotted.test(text.trim());
}

// The address as a 32-bit number; undefined unless it passes the rule.
export function addressValue(text: string): number | undefined {
  if (!isIPv4(text)) return undefined;
  return text
    .trim()
    .split(".")
    .reduce((value, p) => value * 256 + Number(p), 0);
}

// The prefix length of a mask whose one-bits are contiguous; undefined for anything else.
export function prefixOf(mask: string): number | undefined {
  const value = addressValue(mask);
  if (value === undefined) return undefined;
  const bits = value.toString(2).padStart(32, "0");
  const prefix = bits.indexOf("0") === -1 ? 32 : bits.indexOf("0");
  return bits.slice(prefix).includes("1") ? undefined : prefix;
}

export function sameNetwork(a: number, b: number, prefix: number): boolean {
  const size = 2 ** (32 - prefix);
  return Math.floor(a / size) === Math.floor(b / size);
}

export function networkText(address: number, prefix: number): string {
  const size = 2 ** (32 - prefix);
  let base = Math.floor(address / size) * size;
  const parts: number[] = [];
  for (let i = 0; i < 4; i++) {
    parts.unshift(base % 256);
    base = Math.floor(base / 256);
  }
  return `${parts.join(".")}/${prefix}`;
}
