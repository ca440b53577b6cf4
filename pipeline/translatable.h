#pragma once

// Marks an English source text for the catalogs (po/) without translating it: the
// data stays plain UTF-8 here, and the window translates it where it shows it.
// Spelled as wxWidgets spells its own (wx/translation.h), so either may come first.
#ifndef N_
#define N_(s) (s)
#endif
