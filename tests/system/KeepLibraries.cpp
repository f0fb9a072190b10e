// Preloaded into the program of the Wayland test: dlclose() keeps every library loaded. Mesa
// unloads its driver at exit while the memory it took is still held from the driver's own data;
// once unloaded, LeakSanitizer no longer sees those references and reports the memory as leaked
// from an "<unknown module>" that no suppression can name. Kept loaded, the driver's data is
// scanned as the program's is, and a leak of ours is still reported.
#include <dlfcn.h>

extern "C" int dlclose(void*) {
    return 0;
}
