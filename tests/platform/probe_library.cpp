// A tiny shared library that the loader tests load and resolve.
extern "C" int kalvane_probe_answer() {
    return 42;
}
