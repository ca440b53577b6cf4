#pragma once

#include <wx/iconbndl.h>

// Icon group 128, from the PNG files built into the program.
wxIconBundle AppIconBundle();
