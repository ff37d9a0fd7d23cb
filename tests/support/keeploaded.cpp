// Linked into every test under the sanitizers: no library is unloaded.
// LeakSanitizer tells memory in use from leaked memory by scanning what is
// still loaded; Mesa unloads its GL driver when a display closes, and what the
// driver's globals still point to then reads as leaked.

extern "C" int dlclose(void * /*handle*/)
{
    return 0;
}
