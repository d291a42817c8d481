// The map engine's process-wide start: component registry, engine messages,
// the HTTP client, the engine components and layers made by name, the map
// settings store and the label text bridge. Main thread; the first call does
// the work, later calls answer its result.
#pragma once

namespace kmk {

// True when the engine is ready for its first map control.
bool StartMapEngine();

// The engine components and layers the kit makes by name: the map control,
// the settings, the data storage, the HTTP client pool and the layers. A
// name registered before keeps its first factory.
void RegisterMapComponents();

}  // namespace kmk
