// A table's column headings, in the look every table of the page shares.
export function ColumnHeadings({ names }: { names: readonly string[] }) {
  return names.map((name) => (
    <th key={name} scope="col" className="px-3 py-2 font-medium">
      {name}
    </th>
  ));
}
