// The crypto library's per-thread state of the operation queues' worker
// threads, which the login service stores on, is still held when the
// process ends; the leak check at exit is told so.
extern "C" const char* __lsan_default_suppressions() { return "leak:CRYPTO_zalloc\nleak:CRYPTO_strndup\n"; }
