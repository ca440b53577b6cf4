#pragma once

// Marks an English source text for the catalogs (po/) without translating it: the
// data stays plain UTF-8 here, and the window translates it where it shows it.
#define N_(text) text
