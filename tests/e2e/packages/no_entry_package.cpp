// A library that is not a package: it has no IniProc.
extern "C" int SomethingElse() { return 1; }
