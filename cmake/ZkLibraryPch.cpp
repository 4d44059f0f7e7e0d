// The libraries' precompiled header is built with this target's flags; the file itself has
// nothing to compile.
