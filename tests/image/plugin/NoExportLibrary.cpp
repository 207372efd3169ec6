// A loadable library that is not a blitter plug-in: it lacks the export.
extern "C" __attribute__((visibility("default"))) int SomethingElse()
{
    return 42;
}
