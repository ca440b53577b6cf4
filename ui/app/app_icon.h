#pragma once

#include <wx/iconbndl.h>

// The program's icon at every size drawn, from the PNG files built into the program.
wxIconBundle AppIconBundle();
