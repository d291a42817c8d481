// The map engine's process-wide start: the engine's application manager
// (when no map manager started it), engine messages, the engine components
// and layers made by name, the map settings store and the label text
// bridge. Main thread; the first call does the work, later calls register
// the components again and answer its result.
#pragma once

namespace kmk {

// True when the engine is ready for its first map control.
bool StartMapEngine();

// The engine components and layers the map views make by name: the
// application manager's base factories (data storage, HTTP client pool), the
// map control, the settings and the layers. A name registered before keeps
// its first factory.
void RegisterMapComponents();

}  // namespace kmk
