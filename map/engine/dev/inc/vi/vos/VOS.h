// Start of the engine base library.
#pragma once

// Reference-counted start under the lock "vos_lock": the first call loads
// the code page tables, starts the file layer, creates the message state and
// the thread controls; later calls only count. No shutdown. Thread-safe.
void VOSGlobalInit();
// Number of VOSGlobalInit calls so far (tests).
int VOSGlobalInitCount();
