// What other parts of the page use of the network feature.
export { NetworkView } from "./NetworkView";
export { Rediscovery } from "./rediscovery/Rediscovery";
