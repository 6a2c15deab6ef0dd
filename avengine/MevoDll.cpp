// MevoDll is made of the engine's static libraries, linked in whole; this
// file only gives the library target a translation unit of its own.
