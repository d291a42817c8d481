// Registers the factories of the ground image, user heat-map and traffic-event layers under
// their instance names (the map control makes layers by name through the
// component registry). Safe to call more than once.
#pragma once

namespace _kestu_framework {

void RegisterOverlayLayers();

}  // namespace _kestu_framework
