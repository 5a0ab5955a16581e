#pragma once
// The hub's images (hub.qrc) live in its static library, whose resources the linker drops
// unless something asks for them by name: the program registers them before it builds any
// window.

namespace hubresources {

// Registers the hub's images; calling it again does nothing.
void init();

} // namespace hubresources
