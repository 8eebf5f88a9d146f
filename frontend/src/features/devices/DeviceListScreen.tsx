// The device list arrives with its own change; until then the frame shows this.
export function DeviceListScreen() {
  return <h1 className="text-xl font-semibold">Devices</h1>;
}
